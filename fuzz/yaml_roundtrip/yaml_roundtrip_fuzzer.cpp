// The YAML writer: any JSON document either fails to encode with
// invalid_argument (text that is not valid UTF-8) or gives YAML text that
// yaml-cpp reads back equal to the document.

#include "app/common/yaml/yaml.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shared_tools.h"
#include "tests/confgen/yaml_to_json.h"

#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// yaml-cpp refuses very deep documents on its own; those say nothing about
// the writer.
std::size_t depth(const Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& item : value) {
            deepest = std::max(deepest, depth(item));
        }
        return deepest + 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    const Json document = Json::parse(fuzz::text(data, size), nullptr, false);
    if (document.is_discarded() || depth(document) > 64) {
        return 0;
    }
    std::string yaml;
    try {
        yaml = Yaml::instance().encode(document);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    Json back;
    try {
        back = test::parseYaml(yaml);
    } catch (const YAML::Exception& error) {
        std::fprintf(stderr, "%s\n---\n%s\n", error.what(), yaml.c_str());
        fuzz::fail("the written YAML does not read");
    }
    if (back != document) {
        std::fprintf(stderr, "%s\n---\n%s\n", yaml.c_str(), back.dump().c_str());
        fuzz::fail("the written YAML reads back different");
    }
    return 0;
}
