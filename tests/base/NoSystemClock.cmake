# Fails when code outside the wall-clock unit reads the system clock's date or time. The
# program runs with TZ=UTC, so such a read is the UTC date, not the hall's: the hall's time
# comes from WallTime::now() (the workstation) or getExactTimestamp() (the business clock).
# Run as: cmake -DROOT=<source dir> -P NoSystemClock.cmake
file(GLOB_RECURSE sources "${ROOT}/src/*.cpp" "${ROOT}/src/*.h" "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.h")
set(found "")
foreach(f IN LISTS sources)
  if(f MATCHES "/src/base/WallTime\\.(cpp|h)$")
    continue()
  endif()
  file(STRINGS "${f}" hits REGEX "QDate::currentDate\\(|QDateTime::currentDateTime\\(|QTime::currentTime\\(")
  foreach(hit IN LISTS hits)
    string(STRIP "${hit}" hit)
    string(APPEND found "\n  ${f}: ${hit}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the system clock is read outside WallTime:${found}")
endif()
