// The one runner of the outside tool QuorvelTool: hidden, in a kill-on-close job, output captured,
// progress file followed, cancellable and time-limited.
#pragma once

#include "CommandLineQuoting.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct ToolRunResult
{
    std::int32_t ExitCode = 1;
    std::string Output;
    std::wstring Message;
    std::int32_t CacheHit = -1;
};

// One temporary file ("QVL" prefix) that is deleted when its holder goes.
class TempFile
{
public:
    TempFile();
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return path; }

private:
    std::wstring path;
};

using ToolProgressCallback = std::function<void(const std::wstring& status)>;

ToolRunResult RunToolProcess(const std::wstring& editorRoot, const std::wstring& arguments,
                             const std::atomic<bool>* cancelRequested, const std::wstring& progressFile,
                             const ToolProgressCallback& onProgress, const std::wstring& timingReport);

ToolRunResult RunToolResolvingSourceConflict(const std::wstring& editorRoot, const std::wstring& sdkFile,
                                             const std::wstring& modFile, const std::wstring& arguments,
                                             const std::atomic<bool>* cancelRequested, const std::wstring& progressFile,
                                             const ToolProgressCallback& onProgress, const std::wstring& timingReport);

std::wstring MapToolStage(const std::wstring& stageId);
// One command-line argument quoted so that CommandLineToArgvW gives back exactly it.
using QuorvelCommandLine::QuoteArgument;
std::wstring BuildToolTargetArgs(const std::wstring& sdkFile, const std::wstring& gameDirectory);

namespace ToolRunTexts
{
inline constexpr std::uint32_t MaxMessageLength = 8192;
inline constexpr std::int32_t CancelledExitCode = 1223;
inline constexpr const wchar_t* SourceChangedWithWorkspace = L"QV3651: source changed while a workspace exists";
inline constexpr const wchar_t* SourceChangedOutside = L"QV3648: source changed outside the Editor";
} // namespace ToolRunTexts
