"""zub: an embeddable property-graph database with an openCypher query language."""

from . import _zub
from ._zub import *  # noqa: F401,F403
from ._zub import __all__, __version__  # noqa: F401
