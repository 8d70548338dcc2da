#pragma once

// The process-wide tools of the shared layer, made and installed in this
// order and destroyed in reverse: the file layout, the run's constants (the
// core's pipe name, paddings), the text scale, the id generator, order keys,
// the utilities, the client's log, the debouncer and the throttler (on the
// thread that builds them: the main thread), the YAML writer, the limits and
// program of overwrite-script runs.
// `AppServices` holds one; every test program's main builds one too.

#include "app/common/app_path.h"
#include "app/common/common_print.h"
#include "app/common/constants.h"
#include "app/common/debounce.h"
#include "app/common/indexing.h"
#include "app/common/num_ext.h"
#include "app/common/script/script_runner.h"
#include "app/common/service_slot.h"
#include "app/common/snowflake.h"
#include "app/common/utils.h"
#include "app/common/yaml/yaml.h"

#include <optional>

namespace brisel {

class CommonServices {
  public:
    // Without `locations`, the platform's folders.
    explicit CommonServices(std::optional<AppPath::Locations> locations = std::nullopt);

    CommonServices(const CommonServices&) = delete;
    CommonServices& operator=(const CommonServices&) = delete;

  private:
    Installed<AppPath> appPath_;
    Installed<RunConstants> runConstants_;
    Installed<CurrentTextScale> textScale_;
    Installed<Snowflake> snowflake_;
    Installed<Indexing> indexing_;
    Installed<Utils> utils_;
    Installed<CommonPrint> commonPrint_;
    Installed<Debouncer> debouncer_;
    Installed<Throttler> throttler_;
    Installed<Yaml> yaml_;
    Installed<ScriptRunSettings> scriptRuns_;
};

}  // namespace brisel
