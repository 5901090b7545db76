// The one include of a C++ test: temporary folders and files, the byte builders of tags
// and audio, reading back what a save wrote, and parsing a byte buffer as a tag.
#pragma once

#include "builders.h"
#include "parsed_tag.h"
#include "test_util.h"
#include "written_tag.h"

using namespace testutil;  // NOLINT(google-global-names-in-headers): test-only vocabulary
using namespace builders;  // NOLINT(google-global-names-in-headers)
using namespace written;   // NOLINT(google-global-names-in-headers)
