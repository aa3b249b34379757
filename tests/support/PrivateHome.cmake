# Read by ctest itself, once, before it runs any test: the top build folder's
# CTestTestfile.cmake includes this file (TEST_INCLUDE_FILES in the top
# CMakeLists.txt). Every test of the run, and every program a test starts,
# inherits ctest's environment, so no test reads or writes the real user's
# settings, Trash or cache:
#
#   HOME             <root>/home
#   XDG_CONFIG_HOME  <root>/home/.config
#   XDG_DATA_HOME    <root>/home/.local/share
#   XDG_STATE_HOME   <root>/home/.local/state
#   XDG_CACHE_HOME   <root>/home/.cache
#   XDG_RUNTIME_DIR  <root>/runtime
#
# <root> is a new name under TMPDIR (or /tmp). The fixture test
# PrivateHome.Made makes the folders before the first test (it fails when the
# name is taken) and notes the state of the real home; PrivateHome.RealHomeUntouched
# runs after the last test, fails when the real home changed and removes
# <root> (kept when ZANDREL_KEEP_TEST_HOME is set). Both find the real folders
# in the ZANDREL_REAL_* variables set here (tests/support/real_home.py).
if(NOT DEFINED ENV{ZANDREL_TEST_HOME_ROOT})
  # The real folders, as the XDG base directory rules find them: a variable
  # that is unset, empty or relative falls back to its place in HOME.
  set(zandrel_real_home "$ENV{HOME}")
  foreach(pair "CONFIG;.config" "DATA;.local/share" "STATE;.local/state" "CACHE;.cache")
    list(GET pair 0 kind)
    list(GET pair 1 fallback)
    set(folder "$ENV{XDG_${kind}_HOME}")
    if(NOT folder MATCHES "^/")
      set(folder "${zandrel_real_home}/${fallback}")
    endif()
    set(ENV{ZANDREL_REAL_${kind}_HOME} "${folder}")
  endforeach()
  set(ENV{ZANDREL_REAL_HOME} "${zandrel_real_home}")

  set(tmp "$ENV{TMPDIR}")
  if(NOT tmp MATCHES "^/")
    set(tmp /tmp)
  endif()
  # A name only: PrivateHome.Made makes the folder and refuses one that exists.
  execute_process(COMMAND mktemp -u "${tmp}/zandrel-ctest-XXXXXXXX"
                  OUTPUT_VARIABLE zandrel_root OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR zandrel_root STREQUAL "")
    string(RANDOM LENGTH 12 suffix)
    set(zandrel_root "${tmp}/zandrel-ctest-${suffix}")
  endif()
  set(ENV{ZANDREL_TEST_HOME_ROOT} "${zandrel_root}")
  set(ENV{HOME} "${zandrel_root}/home")
  set(ENV{XDG_CONFIG_HOME} "${zandrel_root}/home/.config")
  set(ENV{XDG_DATA_HOME} "${zandrel_root}/home/.local/share")
  set(ENV{XDG_STATE_HOME} "${zandrel_root}/home/.local/state")
  set(ENV{XDG_CACHE_HOME} "${zandrel_root}/home/.cache")
  set(ENV{XDG_RUNTIME_DIR} "${zandrel_root}/runtime")
endif()
