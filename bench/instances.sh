# Sourced by the benchmarks: the instance folder and the lookup of a name.
# Needs $build and $here; takes the optional second argument of the script
# (INSTANCE_ROOT).  Without it the instances are written by gen_instances.py
# into $build/bench-instances (files already up to date are left alone).
fixtures=$(cd "$here/../../tests/fixtures/instances" && pwd)
if [ -n "${2:-}" ]; then
  root=$(cd "$2" && pwd)
else
  root=$build/bench-instances
  python3 "$here/../gen_instances.py" "$root" || exit 1
fi

# The path of an instance name: absolute as given, else under $root, else
# under the fixtures (where it may be missing: the caller says so).
instance() {
  case $1 in
    /*) echo "$1" ;;
    *) if [ -f "$root/$1" ]; then echo "$root/$1"; else echo "$fixtures/$1"; fi ;;
  esac
}
