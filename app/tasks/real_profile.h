#pragma once

// The final configuration the core runs: a profile's configuration with the
// overwrite and the user's core options written into it, as YAML text with
// its MD5. The same input always gives the same text.

#include "app/models/task_inputs.h"

#include <QFuture>

#include <string>

namespace brisel {

// The generated configuration: the YAML text and its MD5 (32 lower-case hex
// digits).
struct RealProfile {
    std::string text;
    std::string md5;

    friend bool operator==(const RealProfile&, const RealProfile&) = default;
};

// Generates on a worker; the future fails with a TaskError when the
// configuration has a value of the wrong kind where a step needs a map, list
// or text, or when a profile rule cannot be read while the final target of
// the added rules is searched.
QFuture<RealProfile> makeRealProfileTask(MakeRealProfileState state);

// The generation itself, in the calling thread. Takes the state by value and
// works on its configuration in place; the used configuration is freed on a
// worker of the shared pool.
RealProfile makeRealProfile(MakeRealProfileState state);

// The merge alone: the configuration tree that makeRealProfile writes as
// YAML.
Json makeRealConfig(MakeRealProfileState state);

// A host or name-server-policy value: split at runs of comma, blank and
// semicolon; a list when more than one part remains, else the text unchanged.
Json splitHostValue(const std::string& value);

}  // namespace brisel
