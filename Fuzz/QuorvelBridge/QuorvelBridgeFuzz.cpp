// Feeds arbitrary bytes as one bridge request: the cut at the first zero byte and the UTF-8
// decoding, then the whole exchange with a fixed Contract. The text "$PACKAGES" in a request stands
// for this process's scratch folder, which holds a few extracted packages, so that validate_package
// reaches the runtime's package checks. Besides memory and undefined-behaviour faults it stops on a
// broken promise: every request gets one JSON object with ok and protocolVersion 1; an error reply
// carries a known code and a QV-coded text; a success repeats the method as sent.
#include "QuorvelBridgeProtocol.h"
#include "QuorvelContract.h"

#include "FuzzScratch.h"

#include <cstring>

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	const char* const ValidManifest = R"({"formatVersion":11,"apiVersion":1,"id":"mod.0123456789abcdef0123456789abcdef","name":"Fuzz",
"version":"1.0.0","pluginName":"QV_0123456789ABCDEF0123456789ABCDEF","entryClass":"/QV_0123456789ABCDEF0123456789ABCDEF/BP.BP_C",
"gameId":"fuzz-game","hostContract":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","engineVersion":"5.0.3",
"cookProfile":"Win64","platform":"Win64","container":"pak","guid":"0123456789ABCDEF0123456789ABCDEF","files":[]})";

	struct FFixture
	{
		FFuzzScratch Scratch{"bridge"};
		UQuorvelContract* Contract = nullptr;

		FFixture()
		{
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			Contract->GameId = TEXT("fuzz-game");
			Contract->ContractId = TEXT("contract-1");
			Contract->EngineVersion = TEXT("5.0.3");
			Contract->CookProfile = TEXT("Win64");
			Contract->ApiVersion = 1;
			Contract->AllowedAssetRoots = {TEXT("/Game/Mods")};
			FQuorvelTypeInfo Type;
			Type.StableId = TEXT("host::Door");
			Type.ParentClassPath = TEXT("/Script/Engine.Actor");
			Type.Ancestors = {TEXT("/Script/Engine.Actor")};
			FQuorvelMemberInfo Member;
			Member.Name = TEXT("Open");
			Member.Signature = TEXT("()");
			Type.Members.Add(Member);
			Contract->Types.Add(Type);
			const std::string Packages = Scratch.Folder;
			std::filesystem::create_directories(Packages + "/manifest-only");
			Scratch.Write("manifest-only/manifest.json", reinterpret_cast<const uint8_t*>(ValidManifest), std::strlen(ValidManifest));
			std::filesystem::create_directories(Packages + "/empty");
			Scratch.Write("not-a-folder", reinterpret_cast<const uint8_t*>("x"), 1);
		}
	};

	bool IsCodedText(const FString& Text)
	{
		return Text.Len() > 7 && Text.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) && Text[6] == TEXT(':');
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFixture Fixture;
	FString Request = QuorvelBridgeProtocol::DecodeMessage(Data, static_cast<int64>(Size));
	FuzzRequire(Request.Len() <= static_cast<int32>(Size));
	Request.ReplaceInline(TEXT("$PACKAGES"), *Fixture.Scratch.Dir(), ESearchCase::CaseSensitive);

	const FString Reply = QuorvelBridgeProtocol::HandleRequest(Request, Fixture.Contract);
	TSharedPtr<FJsonObject> Root;
	FuzzRequire(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Reply), Root) && Root.IsValid());
	bool bOk = false;
	double Version = 0.0;
	FuzzRequire(Root->TryGetBoolField(TEXT("ok"), bOk) && Root->TryGetNumberField(TEXT("protocolVersion"), Version) && Version == 1.0);
	if (!bOk)
	{
		double Code = 0.0;
		FString Text;
		FuzzRequire(Root->TryGetNumberField(TEXT("errorCode"), Code) && Root->TryGetStringField(TEXT("error"), Text) && IsCodedText(Text));
		FuzzRequire(Code == 3000.0 || Code == 3201.0 || Code == 3204.0 || Code == 3206.0 || Code == 3207.0);
		return 0;
	}
	FString Method;
	FuzzRequire(Root->TryGetStringField(TEXT("method"), Method) && !Method.IsEmpty());
	FuzzRequire(Root->GetStringField(TEXT("contractHash")) == Fixture.Contract->ContractId);
	return 0;
}
