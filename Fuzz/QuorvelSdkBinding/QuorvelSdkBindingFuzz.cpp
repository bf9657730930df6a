// Feeds arbitrary bytes as a ".qvsdk" file to the SDK descriptor reader. Besides memory and
// undefined-behaviour faults it stops on a broken contract: a refusal leaves no descriptor and one
// QV4300, QV4301, QV4306 or QV4307 message, an acceptance gives a descriptor and no message.
#include "QuorvelSdkBinding.h"

#include "Dom/JsonObject.h"

#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FFuzzScratch Scratch("scratch");
	static const FString Path = Scratch.Path("input.qvsdk");
	Scratch.Write("input.qvsdk", Data, Size);
	TSharedPtr<FJsonObject> Descriptor = MakeShared<FJsonObject>();
	FString Error;
	if (QuorvelSDKBundle::ReadMetadata(Path, Descriptor, Error))
	{
		FuzzRequire(Descriptor.IsValid() && Error.IsEmpty());
		(void)QuorvelSDKBundle::RequiresEditorBuildBinding(*Descriptor);
		return 0;
	}
	FuzzRequire(!Descriptor.IsValid());
	bool bCoded = false;
	for (const TCHAR* Code : {TEXT("QV4300:"), TEXT("QV4301:"), TEXT("QV4306:"), TEXT("QV4307:")})
	{
		bCoded = bCoded || Error.StartsWith(Code, ESearchCase::CaseSensitive);
	}
	FuzzRequire(bCoded);
	return 0;
}
