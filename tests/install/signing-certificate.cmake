# A throwaway certificate authority and a code-signing certificate that it
# issued, made with openssl as a release's signer holds them: FOLDER/ca.pem,
# the authority's certificate, which those who verify the release trust, and
# FOLDER/signer.p12, the signer's key and certificate with the authority's
# (its chain), under the password that VELMORA_SIGNING_PASSWORD holds.
#   cmake -DOPENSSL= -DFOLDER= -P signing-certificate.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(WRITE ${FOLDER}/signer.ext "basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
")
function(openssl)
  execute_process(COMMAND ${OPENSSL} ${ARGN} WORKING_DIRECTORY ${FOLDER}
    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "openssl ${command} failed:\n${output}")
  endif()
endfunction()
openssl(req -x509 -newkey rsa:2048 -noenc -keyout ca.key -out ca.pem -days 30
  -subj "/CN=velmora test authority"
  -addext basicConstraints=critical,CA:TRUE
  -addext keyUsage=critical,keyCertSign,cRLSign)
openssl(req -newkey rsa:2048 -noenc -keyout signer.key -out signer.csr
  -subj "/CN=velmora test signer")
openssl(x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial
  -days 30 -extfile signer.ext -out signer.pem)
openssl(pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem
  -passout env:VELMORA_SIGNING_PASSWORD -out signer.p12)
