// The operating-system services shared by the plug-in and the updater, under the unit name
// their callers know; each service has a header of its own.
#pragma once

#include "common/existing_file.h"
#include "common/module_paths.h"
#include "common/process_start.h"
#include "common/special_folder.h"
#include "common/system_version.h"
#include "common/version_resource.h"
