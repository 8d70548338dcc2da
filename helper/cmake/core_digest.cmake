# Writes the source that defines the expected core digest of a helper build.
#   -DCORE=<core file>   the core whose SHA-256 is expected
#   -DOUT=<source file>  the generated source
#   -DDIGEST=<hex>       optional: a fixed digest instead of the file's
#   -DMANIFEST=<file>    optional: also write a manifest.json with the digest
# A missing core gives an empty digest, which no core matches.
if(DIGEST)
  string(TOLOWER "${DIGEST}" digest)
elseif(EXISTS "${CORE}")
  file(SHA256 "${CORE}" digest)
else()
  set(digest "")
endif()
set(text "// Generated at build time: the SHA-256 of the core this helper launches.\n#include \"helper/service_main.h\"\n\nnamespace brisel::helper {\nextern const char kExpectedCoreDigest[] = \"${digest}\";\n}\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
if(MANIFEST)
  file(WRITE "${MANIFEST}.new" "{\"coreSha256\":\"${digest}\"}\n")
  file(COPY_FILE "${MANIFEST}.new" "${MANIFEST}" ONLY_IF_DIFFERENT)
  file(REMOVE "${MANIFEST}.new")
endif()
