/*
 * Turns failed checks and ensures into an FAssertInfo and passes it to a replaceable handler. The
 * default handlers print the formatted failure to stderr, and the one for checks then aborts. A
 * failed check never returns to its caller, while a failed ensure carries on once its handler
 * returns.
 */
#include "Misc/AssertionMacros.h"

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
	void WriteToStderr(const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		std::fwrite(Utf8.Get(), 1, static_cast<size_t>(Utf8.Length()), stderr);
		std::fputc('\n', stderr);
		// Flushed here because std::abort, which may follow at once, need not flush open streams.
		std::fflush(stderr);
	}

	void DefaultAssertHandler(const FAssertInfo& Info)
	{
		FString Text;
		FDebug::FormatFailure(Info, Text);
		WriteToStderr(Text);
		std::abort();
	}

	void DefaultEnsureHandler(const FAssertInfo& Info)
	{
		FString Text;
		FDebug::FormatFailure(Info, Text);
		WriteToStderr(Text);
	}

	// Atomic so that a handler can be swapped while another thread is failing. Neither pointer is
	// ever null, since the setters replace null with the default.
	std::atomic<FDebug::FAssertHandler> GAssertHandler{&DefaultAssertHandler};
	std::atomic<FDebug::FAssertHandler> GEnsureHandler{&DefaultEnsureHandler};

	FString FormatMessage(const TCHAR* Format, const UE::Core::Private::FPrintfArg* Args, int32 NumArgs)
	{
		FString Message;
		if (Format)
		{
			UE::Core::Private::AppendPrintf(Message, Format, Args, NumArgs);
		}
		return Message;
	}
}

FDebug::FAssertHandler FDebug::SetAssertHandler(FAssertHandler Handler)
{
	// Returns the previous handler so that the caller can restore it later.
	return GAssertHandler.exchange(Handler ? Handler : &DefaultAssertHandler);
}

FDebug::FAssertHandler FDebug::SetEnsureHandler(FAssertHandler Handler)
{
	return GEnsureHandler.exchange(Handler ? Handler : &DefaultEnsureHandler);
}

void FDebug::FormatFailure(const FAssertInfo& Info, FString& OutText)
{
	OutText = FString::Printf(TEXT("%hs failed: %hs [File:%hs] [Line: %d]"),
		Info.Kind == EAssertKind::Check ? "Assertion" : "Ensure condition", Info.Expression, Info.File, Info.Line);
	if (Info.Message && *Info.Message)
	{
		OutText += TEXT("\n");
		OutText += Info.Message;
	}
}

void FDebug::AssertFailedImpl(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Format, const UE::Core::Private::FPrintfArg* Args, int32 NumArgs)
{
	// A failure while reporting a failure must not recurse forever.
	static thread_local int32 Depth = 0;
	// The counter is per thread, so two threads failing at once are not mistaken for recursion.
	// Plain fputs is used because the formatting code may be what failed.
	if (++Depth > 1)
	{
		std::fputs("Assertion failed while reporting an assertion failure\n", stderr);
		std::abort();
	}
	const FString Message = FormatMessage(Format, Args, NumArgs);
	// Info points into Message, so its text is valid only during the handler call.
	const FAssertInfo Info{EAssertKind::Check, Expr, File, Line, *Message};
	// If the handler throws, this brings Depth back to 0, and the next failure on the thread is
	// reported normally.
	struct FDepthGuard
	{
		~FDepthGuard() { --Depth; }
	} Guard;
	GAssertHandler.load()(Info);
	// Handlers stop the process or unwind; returning is not allowed.
	std::fputs("The assert handler returned; aborting\n", stderr);
	std::abort();
}

void FDebug::EnsureFailedImpl(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Format, const UE::Core::Private::FPrintfArg* Args, int32 NumArgs)
{
	const FString Message = FormatMessage(Format, Args, NumArgs);
	const FAssertInfo Info{EAssertKind::Ensure, Expr, File, Line, *Message};
	GEnsureHandler.load()(Info);
}
