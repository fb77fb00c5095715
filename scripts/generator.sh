# Sourced by the build scripts: new build folders use Ninja (scripts/install-deps.sh
# installs it), which builds this tree in less time than Make. A build folder made
# before keeps the generator it was made with; CMAKE_GENERATOR set by the caller wins.
if [[ -z "${CMAKE_GENERATOR:-}" ]] && command -v ninja >/dev/null; then
  export CMAKE_GENERATOR=Ninja
fi
