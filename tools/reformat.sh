#!/usr/bin/env bash
# Formats every C++ file of the project in place with .clang-format (none is generated or third-party; build trees are untracked).
cd "$(dirname "$0")/.." && git ls-files -z -- '*.cpp' '*.h' ':!:build*/**' | xargs -0 clang-format -i
