#pragma once

// The final configuration the core runs: a profile's configuration with the
// overwrite and the user's core options written into it, as YAML text with
// its MD5. The same input always gives the same text.

#include "app/models/task_inputs.h"
#include "app/models/view_state.h"

#include <QFuture>

#include <string>

namespace brisel {

using RealProfile = VM2<std::string, std::string>;  // a: YAML text, b: its MD5 (lower-case hex)

// Generates on a worker; the future fails with a TaskError when the
// configuration has a value of the wrong kind where a step needs a map, list
// or text, or when a profile rule cannot be read while the final target of
// the added rules is searched.
QFuture<RealProfile> makeRealProfileTask(MakeRealProfileState state);

// The generation itself, in the calling thread. Takes the state by value and
// works on its configuration in place.
RealProfile makeRealProfile(MakeRealProfileState state);

// The MD5 of the text's UTF-8 bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view text);

// A host or name-server-policy value: split at runs of comma, blank and
// semicolon; a list when more than one part remains, else the text unchanged.
Json splitHostValue(const std::string& value);

}  // namespace brisel
