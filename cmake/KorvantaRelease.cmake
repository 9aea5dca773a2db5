# What a release ships beside KorvantaSetup.exe.
#
# Every build writes KorvantaSetup.contents.txt beside the installer: the embedded product
# programs (installed name, bytes, file version, SHA-256, where their stretch of the packed
# payload lies in the installer) and the SHA-256 of the unsigned
# installer (cmake/installer_contents.py).
#
# The "release" target puts the installer, its contents list and KorvantaSetup.msi (the package
# for deployment tools, carrying the installer as released) into <build>/release, installer and
# package signed with Authenticode when a code-signing certificate is configured (unsigned
# otherwise, the default):
#   -DKORVANTA_SIGN_PKCS12=/path/cert.p12             or
#   -DKORVANTA_SIGN_CERT=/path/chain.pem -DKORVANTA_SIGN_KEY=/path/key.pem
#   -DKORVANTA_SIGN_PASSWORD_FILE=/path/password.txt  (optional; never the password itself)
#   -DKORVANTA_SIGN_TIMESTAMP_URL=http://...          (optional RFC 3161 time-stamp server)
find_program(KORVANTA_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(KORVANTA_SIGN_PKCS12 "" CACHE FILEPATH "Code-signing certificate and key (PKCS#12) for the release target")
set(KORVANTA_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate chain (PEM) for the release target")
set(KORVANTA_SIGN_KEY "" CACHE FILEPATH "Private key (PEM) of KORVANTA_SIGN_CERT")
set(KORVANTA_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the PKCS#12 or key password")
set(KORVANTA_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the release signature")

set(korvanta_contents ${CMAKE_BINARY_DIR}/KorvantaSetup.contents.txt)
add_custom_command(
  OUTPUT ${korvanta_contents}
  COMMAND ${KORVANTA_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/installer_contents.py ${korvanta_contents}
          $<TARGET_FILE:KorvantaSetup> ${PROJECT_VERSION} ${korvanta_payload_INDEX}
          Korvanta.exe ${KORVANTA_EMBEDDED_APP}
          KorvantaService.exe ${KORVANTA_EMBEDDED_SERVICE}
          KorvantaAgent.exe ${KORVANTA_EMBEDDED_AGENT}
  DEPENDS KorvantaSetup ${CMAKE_SOURCE_DIR}/cmake/installer_contents.py ${korvanta_payload_INDEX}
          ${KORVANTA_EMBEDDED_APP} ${KORVANTA_EMBEDDED_SERVICE} ${KORVANTA_EMBEDDED_AGENT}
  COMMENT "Contents list of KorvantaSetup.exe"
  VERBATIM)
add_custom_target(KorvantaSetup_contents ALL DEPENDS ${korvanta_contents})

set(release_dir ${CMAKE_BINARY_DIR}/release)
set(sign_args)
if(KORVANTA_SIGN_PKCS12)
  list(APPEND sign_args --pkcs12 ${KORVANTA_SIGN_PKCS12})
elseif(KORVANTA_SIGN_CERT OR KORVANTA_SIGN_KEY)
  list(APPEND sign_args --cert ${KORVANTA_SIGN_CERT} --key ${KORVANTA_SIGN_KEY})
endif()
if(sign_args)
  if(KORVANTA_SIGN_PASSWORD_FILE)
    list(APPEND sign_args --password-file ${KORVANTA_SIGN_PASSWORD_FILE})
  endif()
  if(KORVANTA_SIGN_TIMESTAMP_URL)
    list(APPEND sign_args --timestamp ${KORVANTA_SIGN_TIMESTAMP_URL})
  endif()
  set(place_installer ${CMAKE_SOURCE_DIR}/scripts/sign-installer.sh ${sign_args}
      $<TARGET_FILE:KorvantaSetup> ${release_dir}/KorvantaSetup.exe)
  set(place_msi ${CMAKE_SOURCE_DIR}/scripts/sign-installer.sh ${sign_args}
      ${release_dir}/KorvantaSetup.unsigned.msi ${release_dir}/KorvantaSetup.msi)
  set(release_comment "Release: KorvantaSetup.exe and KorvantaSetup.msi signed, with the contents list, in ${release_dir}")
else()
  set(place_installer ${CMAKE_COMMAND} -E copy $<TARGET_FILE:KorvantaSetup> ${release_dir}/)
  set(place_msi ${CMAKE_COMMAND} -E copy ${release_dir}/KorvantaSetup.unsigned.msi
      ${release_dir}/KorvantaSetup.msi)
  set(release_comment "Release: KorvantaSetup.exe and KorvantaSetup.msi UNSIGNED (no KORVANTA_SIGN_*), with the contents list, in ${release_dir}")
endif()
add_custom_target(release
  COMMAND ${CMAKE_COMMAND} -E make_directory ${release_dir}
  COMMAND ${place_installer}
  # The package carries the installer as released (signed when signing is configured).
  COMMAND ${KORVANTA_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/build_msi.py
          ${release_dir}/KorvantaSetup.unsigned.msi ${release_dir}/KorvantaSetup.exe
          $<TARGET_FILE:korvanta_msi_action> ${CMAKE_SOURCE_DIR}/setup/src/msi/KorvantaSetup.wxs
          ${PROJECT_VERSION} ${KORVANTA_SOURCE_DATE_EPOCH}
  COMMAND ${place_msi}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${release_dir}/KorvantaSetup.unsigned.msi
  COMMAND ${CMAKE_COMMAND} -E copy ${korvanta_contents} ${release_dir}/
  DEPENDS KorvantaSetup_contents korvanta_msi_action
  COMMENT "${release_comment}"
  VERBATIM)
