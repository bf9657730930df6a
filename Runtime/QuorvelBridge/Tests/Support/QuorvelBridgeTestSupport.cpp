#include "QuorvelBridgeTestSupport.h"

#include "QuorvelCacheFixture.h"
#include "QuorvelContract.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"

#include <atomic>

namespace QuorvelBridgeTest
{
	void WriteExtractedPackage(const FQuorvelCachePackage& Package, const FString& Folder)
	{
		const auto Write = [&Folder](const std::string& Path, const std::string& Bytes)
		{
			const FString File = Folder / FString(UTF8_TO_TCHAR(Path.c_str()));
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
			WriteBytes(File, std::vector<uint8>(Bytes.begin(), Bytes.end()));
		};
		const std::string Manifest = Package.RuntimeManifestText();
		Write("manifest.json", Manifest);
		if (Package.bSigned)
		{
			const std::vector<uint8> Signature = FQuorvelTestSigningKey::Shared().Sign(Manifest);
			Write("signature.ed25519", std::string(Signature.begin(), Signature.end()));
		}
		for (const TSharedPtr<FJsonValue>& File : Package.Runtime.Root()->GetArrayField(TEXT("files")))
		{
			const std::string Path = ToUtf8(File->AsObject()->GetStringField(TEXT("path")));
			const auto Stored = Package.RuntimePayloads.find(Path);
			Write(Path, Stored != Package.RuntimePayloads.end() ? Stored->second : FQuorvelCachePackage::PayloadBytes(Path));
		}
	}

	void AddTypes(UQuorvelContract& Contract, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Name = FString::Printf(TEXT("Published%d"), Index);
			FQuorvelTypeInfo Type;
			Type.StableId = TEXT("host::") + Name;
			Type.ClassPath = FSoftClassPath(FString::Printf(TEXT("/Game/Published/BP_%s.BP_%s_C"), *Name, *Name));
			Type.ParentClassPath = TEXT("/Script/Engine.Actor");
			Type.Ancestors = {TEXT("/Script/Engine.Actor"), TEXT("/Script/CoreUObject.Object")};
			Type.bAllowInheritance = true;
			Type.bAllowInstantiation = Index % 2 == 0;
			for (const TCHAR* MemberName : {TEXT("Activate"), TEXT("Health")})
			{
				FQuorvelMemberInfo Member;
				Member.Name = MemberName;
				Member.DeclaringClass = Type.ClassPath.ToString();
				Member.Signature = TEXT("(float Amount) -> bool");
				Member.Kind = FCString::Strcmp(MemberName, TEXT("Health")) == 0 ? EQuorvelMemberKind::Property : EQuorvelMemberKind::Function;
				Member.bCallable = Member.Kind == EQuorvelMemberKind::Function;
				Member.bReadable = true;
				Type.Members.Add(Member);
			}
			Contract.Types.Add(Type);
		}
	}

	FString UniquePipeName(const TCHAR* Purpose)
	{
		static std::atomic<int32> Counter{0};
		return FString::Printf(TEXT("QuorvelBridgeTest_%u_%s_%d"), FPlatformProcess::GetCurrentProcessId(), Purpose, Counter.fetch_add(1));
	}
}
