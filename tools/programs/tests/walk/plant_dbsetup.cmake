# The walk's self-test: dbsetup's window with the fault the walk must catch
# put back. Its connection test once polled its answer with a timer that
# went on under the answer's box, and each tick asked the future again:
# "std::future_error: No associated state" box after box. Every stop of
# that poll is taken out here; the build fails when the window no longer
# has them, so the self-test never goes on with nothing planted.
#   cmake -DIN=<db_setup_form.cpp> -DOUT=<planted copy> -P plant_dbsetup.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "\n[ ]*poll\\.stop\\(\\);" "" planted "${text}")
if(planted STREQUAL text)
  message(FATAL_ERROR "${IN}: the connection test's poll has no poll.stop() to take out; "
                      "plant the fault again where the window stops its poll now")
endif()
file(WRITE "${OUT}" "${planted}")
