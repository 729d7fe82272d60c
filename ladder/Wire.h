// The worker calls' bodies as JSON: a job from the server, an outcome back. Files travel as
// base64 inside the outcome so that one request hands in all of a match or none of it.
#pragma once

#include <optional>
#include <string>

#include "Ladder.h"

namespace VK::Ladder {

std::string Base64Encode(const std::string& bytes);
// None for text that is not base64.
std::optional<std::string> Base64Decode(const std::string& text);

std::string JobJson(const SJob& job);
std::optional<SJob> ParseJob(const std::string& text, std::string& error);

std::string SubmissionJson(const std::string& lease, const SSubmission& submission);
// The lease and the submission; none with a one-line `error` for anything malformed.
std::optional<SSubmission> ParseSubmission(const std::string& text, std::string& lease, std::string& error);

}  // namespace VK::Ladder
