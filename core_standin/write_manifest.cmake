# Writes manifest.json next to the core: {"coreSha256": "<64 lower-case hex>"}.
# Called after every link of the core with CORE and MANIFEST set.
file(SHA256 "${CORE}" digest)
string(TOLOWER "${digest}" digest)
file(WRITE "${MANIFEST}.tmp" "{\n  \"coreSha256\": \"${digest}\"\n}\n")
file(RENAME "${MANIFEST}.tmp" "${MANIFEST}")
