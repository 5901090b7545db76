// rename and tag-from-name over the shared pattern language (tagnames/names.h).
#include "commands.h"
#include "tagnames/names.h"

namespace tavrintag {

namespace fs = std::filesystem;

// Reads the tags, has NameFor build the name from the pattern, then moves the file below root with
// MoveWithin. A step that fails puts its reason in outcome.failure and ends the work; on success
// outcome.out holds the "old -> new" line, in a dry run too.
Outcome RenameFile(const fs::path& path, const fs::path& root, const RenameOptions& options) {
    Outcome outcome;
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    const NameFromTags name = NameFor(tags, path, root, options.pattern);
    if (!name.failure.empty()) {
        outcome.failure = name.failure;
        return outcome;
    }
    std::error_code ec;
    // Passing ec makes a target that does not exist yet give false instead of an exception, so the
    // move goes on.
    if (fs::equivalent(path, name.target, ec)) return outcome;  // named so already
    if (!options.dryRun) outcome.failure = MoveWithin(root, path.lexically_relative(root), name.relative).failure;
    if (outcome.failure.empty()) outcome.out = path.string() + " -> " + name.target.string() + "\n";
    return outcome;
}

NamePlan KeysFromName(const fs::path& path, const std::string& pattern) {
    KeysFound found = FindKeys(path, pattern);
    NamePlan plan;
    plan.failure = std::move(found.failure);
    // A failed match leaves plan.changes empty; otherwise each key found becomes one change with a
    // single value.
    if (plan.failure.empty())
        for (FoundKey& k : found.keys) plan.changes.push_back({std::move(k.key), {std::move(k.value)}});
    return plan;
}

}  // namespace tavrintag
