import ctypes
import importlib.machinery
import os
import pathlib
import subprocess
import sys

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


def test_init_function_hands_over_a_module_definition():
    # Multi-phase initialisation: PyInit__zub returns the module definition itself (an object of
    # the interpreter's module-definition type), not a ready module.
    lib = ctypes.PyDLL(zub._zub.__file__)
    init = lib.PyInit__zub
    init.restype = ctypes.c_void_p
    definition = init()
    assert definition
    ob_type = ctypes.c_void_p.from_address(definition + ctypes.sizeof(ctypes.c_ssize_t)).value
    moduledef_type = ctypes.addressof(ctypes.c_char.in_dll(ctypes.pythonapi, "PyModuleDef_Type"))
    module_type = ctypes.addressof(ctypes.c_char.in_dll(ctypes.pythonapi, "PyModule_Type"))
    assert ob_type == moduledef_type
    assert ob_type != module_type


def test_version_from_the_command_line():
    root = pathlib.Path(__file__).resolve().parents[2]
    env = dict(os.environ, PYTHONPATH=str(root / "python"))
    out = subprocess.run(
        [sys.executable, "-c", "import zub; print(zub.__version__)"],
        cwd=root, env=env, capture_output=True, text=True, check=True,
    )
    assert out.stdout == "0.4.5\n"


def test_module_exports_only_its_init_function():
    out = subprocess.run(
        ["nm", "-D", "--defined-only", zub._zub.__file__], capture_output=True, text=True, check=True
    ).stdout
    assert [line.split()[-1] for line in out.splitlines() if line.strip()] == ["PyInit__zub"]
