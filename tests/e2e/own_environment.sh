# Sourced by the end-to-end scripts: own_environment DIR gives the run an
# environment of its own under DIR, a scratch home and XDG folders, and has
# the reader pass over its configured install folder, so that no issue
# installed on the machine stands in for the one a test gives (or takes away).
own_environment() {
  mkdir -p "$1/home" "$1/data" "$1/data-dirs"
  export HOME=$1/home XDG_DATA_HOME=$1/data XDG_DATA_DIRS=$1/data-dirs TAVRIN_NO_INSTALL_DATADIR=1
  unset XDG_CONFIG_HOME XDG_CACHE_HOME
}
