// Linked into every fuzz target. The engine's default fatal handler ends the process with exit
// code 1, which the fuzzer does not see as a crash: it would keep no input, print no stack and
// have nothing to minimise. A failed check or Fatal line aborts instead, so the fuzzer records it
// (and a replay of the seeds stops on it all the same).
#include "Logging/LogMacros.h"

#include <cstdlib>

namespace
{
	void AbortOnFatalError(const FFatalErrorInfo&)
	{
		std::abort();
	}

	// The handler is a constant-initialised atomic in Core, so it can be set during static
	// initialisation, before the first input.
	const FFatalError::FHandler GEngineFatalHandler = FFatalError::SetHandler(&AbortOnFatalError);
}
