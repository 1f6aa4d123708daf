# Makes the local demo's TLS material once per build tree: a CA and a certificate for
# 127.0.0.1/localhost signed by it. The default build trusts this CA, so both programs can talk
# to the demo update service; the keys never leave the build tree.
function(autostudy_make_demo_tls dir)
  if(EXISTS "${dir}/ca.pem" AND EXISTS "${dir}/server.pem" AND EXISTS "${dir}/server-key.pem")
    return()
  endif()
  find_program(OPENSSL_COMMAND openssl REQUIRED)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/server.ext"
    "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n")
  set(steps
    "req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=autostudy-demo-ca -keyout ca-key.pem -out ca.pem"
    "req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server-key.pem -out server.csr"
    "x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3650 -extfile server.ext -out server.pem")
  foreach(step IN LISTS steps)
    separate_arguments(args UNIX_COMMAND "${step}")
    execute_process(COMMAND ${OPENSSL_COMMAND} ${args} WORKING_DIRECTORY "${dir}"
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Could not make the demo TLS material in ${dir}: openssl ${step}")
    endif()
  endforeach()
endfunction()
