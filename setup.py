"""Builds the extension module with CMake, then packages zub with it and its type stubs.

The CMake build tree build/ (or $ZUB_BUILD_DIR) is reused when it was configured for an
interpreter with the same module suffix, so installing from a built checkout recompiles nothing.
"""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
EXT_SUFFIX = sysconfig.get_config_var("EXT_SUFFIX")


def cached_interpreter(build_dir: Path):
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        return None
    for line in cache.read_text(errors="replace").splitlines():
        if line.startswith("Python3_EXECUTABLE:"):
            return line.split("=", 1)[1]
    return None


def suffix_of(interpreter: str) -> str:
    probe = "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))"
    try:
        out = subprocess.run([interpreter, "-c", probe], capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return ""
    return out.stdout.strip()


def build_dir_for_this_interpreter() -> Path:
    default = Path(os.environ.get("ZUB_BUILD_DIR", ROOT / "build"))
    if not default.is_absolute():
        default = ROOT / default
    cached = cached_interpreter(default)
    if cached is None or suffix_of(cached) == EXT_SUFFIX:
        return default
    # build/ serves another Python: keep a tree of our own beside it.
    return ROOT / f"build-pip{EXT_SUFFIX.rsplit('.', 1)[0]}"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = build_dir_for_this_interpreter()
        if not (build_dir / "CMakeCache.txt").is_file():
            configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir),
                         f"-DPython3_EXECUTABLE={sys.executable}"]
            if shutil.which("ninja"):
                configure += ["-G", "Ninja"]
            subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_zub", "-j", jobs],
                       check=True)
        built = ROOT / "python" / "zub" / f"_zub{EXT_SUFFIX}"
        if not built.is_file():
            raise RuntimeError(f"the CMake build did not produce {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        # The tree's module carries debug information (over 100 MB); the package gets it without.
        objcopy = shutil.which("objcopy")
        if objcopy is None or subprocess.run([objcopy, "--strip-debug", str(built), str(target)]).returncode:
            shutil.copyfile(built, target)


setup(
    ext_modules=[Extension("zub._zub", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own staging stays out of the CMake tree's way.
    options={"build": {"build_base": str(Path("build") / "setuptools")}},
)
