import importlib.machinery

import zub


def test_version():
    assert zub.__version__ == "0.4.5"
    assert zub._zub.__version__ == "0.4.5"


def test_extension_module():
    mod = zub._zub
    assert mod.__name__ == "zub._zub"
    assert mod.__doc__ == "Python module initialization"
    assert mod.__file__.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES))


def test_all_starts_with_version():
    assert zub._zub.__all__[0] == "__version__"
    assert len(set(zub._zub.__all__)) == len(zub._zub.__all__)
