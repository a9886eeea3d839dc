# The date the manual pages and the package's changelog carry: that of the
# source, never that of the build, so that the same source gives the same
# package. In order:
#   1. the time of the last commit, in a git checkout of this project;
#   2. SOURCE_DATE_EPOCH, as the reproducible-builds convention sets it for
#      a source without its history (a release tarball);
#   3. TESSERA_FALLBACK_DATE_EPOCH, fixed in the top-level CMakeLists.txt.
# Sets TESSERA_SOURCE_DATE_EPOCH, TESSERA_SOURCE_DATE (YYYY-MM-DD, for .TH)
# and TESSERA_SOURCE_DATE_RFC2822 (for the changelog's trailer line), all UTC.

set(TESSERA_SOURCE_DATE_EPOCH "")
set(TESSERA_SOURCE_DATE_FROM "")
find_program(TESSERA_GIT git)
mark_as_advanced(TESSERA_GIT)
if(TESSERA_GIT)
  # Only a checkout whose top is this source folder: a tarball unpacked inside
  # some other repository must not take that repository's dates.
  execute_process(
    COMMAND ${TESSERA_GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel --absolute-git-dir
    RESULT_VARIABLE git_status OUTPUT_VARIABLE git_dirs ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_status EQUAL 0)
    string(REPLACE "\n" ";" git_dirs "${git_dirs}")
    list(GET git_dirs 0 git_top)
    list(GET git_dirs 1 git_dir)
    file(REAL_PATH "${git_top}" git_top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
    if(git_top STREQUAL source_top)
      execute_process(
        COMMAND ${TESSERA_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
        RESULT_VARIABLE git_status OUTPUT_VARIABLE commit_epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(git_status EQUAL 0 AND commit_epoch MATCHES "^[0-9]+$")
        set(TESSERA_SOURCE_DATE_EPOCH ${commit_epoch})
        set(TESSERA_SOURCE_DATE_FROM "the last git commit")
        # A new commit configures again, so that the date follows it.
        if(EXISTS "${git_dir}/logs/HEAD")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
        endif()
      endif()
    endif()
  endif()
endif()
if(TESSERA_SOURCE_DATE_EPOCH STREQUAL "" AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(TESSERA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(TESSERA_SOURCE_DATE_FROM "SOURCE_DATE_EPOCH")
endif()
if(TESSERA_SOURCE_DATE_EPOCH STREQUAL "")
  set(TESSERA_SOURCE_DATE_EPOCH ${TESSERA_FALLBACK_DATE_EPOCH})
  set(TESSERA_SOURCE_DATE_FROM "TESSERA_FALLBACK_DATE_EPOCH")
endif()

# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set, which is the
# one way CMake has to format a given time.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(had_epoch FALSE)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(had_epoch TRUE)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${TESSERA_SOURCE_DATE_EPOCH})
string(TIMESTAMP TESSERA_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TESSERA_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(had_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
message(STATUS "Source date ${TESSERA_SOURCE_DATE} (from ${TESSERA_SOURCE_DATE_FROM})")
