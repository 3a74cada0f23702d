"""A short tour of zub."""

import zub

print(f"zub {zub.__version__}")
