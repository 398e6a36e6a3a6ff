#!/usr/bin/env bash
# Compiler launcher (see ZelCompilerCache.cmake):
#   zel-ccache.sh <source root> <ccache> <compiler> <arguments...>
#
# Runs the compiler through ccache so that a clone in another folder hits the
# entries another clone left:
# - paths below the source root count relative to it, the build folder is not
#   hashed;
# - arguments that name files of the build folder are passed on relative to
#   it (ccache leaves some arguments as they are); the compiler runs in the
#   build folder, so they still name the same files.
set -uo pipefail

src_root=${1%/}
ccache=$2
shift 2

export CCACHE_BASEDIR="$src_root"
export CCACHE_NOHASHDIR=true
# time_macros: the build date of the about window; include_file_*time: moc
# output and a fresh clone's files are only seconds old when compiled.
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime

build_dir="$PWD/"
args=()
for arg in "$@"; do
    case $arg in
    "$build_dir"*) arg=${arg#"$build_dir"} ;;
    esac
    args+=("$arg")
done
exec "$ccache" "${args[@]}"
