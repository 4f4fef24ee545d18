# Signs the installed gridmoor-instance, run by the install of a build that carries a release key.
# The private key comes from outside the repository, in $GRIDMOOR_RELEASE_KEY; without it nothing
# is signed and the installed copy's self check says "not signed". A key that is not the private
# half of the build's key stops the install: it would ship a signature that never verifies.
set(key "$ENV{GRIDMOOR_RELEASE_KEY}")
set(instance "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${gridmoor_instance}")
if(NOT key)
  message(STATUS "Not signed (no GRIDMOOR_RELEASE_KEY): ${instance}")
  return()
endif()
execute_process(COMMAND "${gridmoor_sign}" --public-key "${key}"
  OUTPUT_VARIABLE public OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT public STREQUAL gridmoor_public_key)
  message(FATAL_ERROR "GRIDMOOR_RELEASE_KEY is not the private half of this build's release key")
endif()
execute_process(COMMAND "${gridmoor_sign}" "${key}" "${instance}" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${instance}.sig" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Signed: ${instance}.sig")
