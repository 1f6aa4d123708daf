# Makes the publisher key pair for signing update.exe once per build tree (Ed25519, PEM). Only
# the public half is read by the programs; the private half never leaves the build tree.
function(autostudy_make_signing_key dir)
  if(EXISTS "${dir}/publisher-private.pem" AND EXISTS "${dir}/publisher-public.pem")
    return()
  endif()
  find_program(OPENSSL_COMMAND openssl REQUIRED)
  file(MAKE_DIRECTORY "${dir}")
  execute_process(
    COMMAND ${OPENSSL_COMMAND} genpkey -algorithm ed25519 -out publisher-private.pem
    COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${dir}" OUTPUT_QUIET ERROR_QUIET)
  file(CHMOD "${dir}/publisher-private.pem" PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(
    COMMAND ${OPENSSL_COMMAND} pkey -in publisher-private.pem -pubout -out publisher-public.pem
    COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${dir}" OUTPUT_QUIET ERROR_QUIET)
endfunction()
