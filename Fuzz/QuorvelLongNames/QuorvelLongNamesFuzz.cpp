// Feeds texts of 1,000 to 1,100 characters, around the longest name the engine accepts (1023), into
// every place where a Mod's outside text can become an engine name. The input picks a reader, a
// place in it, the length, where the original text is split and what is inserted there (so that
// prefixes and suffixes the readers demand survive):
//  - byte 0 % 4 == 0: one string of a committed manifest or source project seed ("Read" and
//    "ReadSource", then the compatibility check of a manifest that was read);
//  - 1: one string of a committed catalog seed ("ReadCatalog");
//  - 2: one field of an in-memory manifest held against a Contract whose checks it reaches
//    (used types, members, assets, maps, events, capabilities, modules, patch targets);
//  - 3: one name of a package file (package, dependency, object, class, tag, property, struct
//    field, name and soft class values), loaded with LoadPackage and scanned by the asset registry;
//  - 4: a typed name of a Mod (990 to 1,100 characters) given a runtime name, checked in a name
//    map, adapted as a name, a string, in arrays and sets, and as a string or name map key;
//  - 5: a socket, bone or original name (990 to 1,100 characters) of a published socket baseline.
// A refusal must carry a QV-coded message; the process must never stop on a name.
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "Dom/JsonValue.h"
#include "Misc/EngineVersion.h"
#include "Misc/PackageName.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/AssertionMacros.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzPackages.h"
#include "FuzzScratch.h"
#include "PackageFileBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace
{
	const FString ModId = TEXT("mod.0123456789abcdef0123456789abcdef");
	const FString PluginName = TEXT("QV_0123456789abcdef0123456789abcdef");

	// What an input asks for once its first four bytes are read.
	struct FRequest
	{
		uint8 Reader = 0;
		uint8 Place = 0;
		int32 Length = 1000;
		uint8 Split = 0;
		const uint8* Filler = nullptr;
		size_t FillerSize = 0;

		// Original with characters inserted at the split point up to Length characters. Filler bytes
		// map to letters, digits, path punctuation, a blank and two characters outside ASCII.
		FString Lengthen(const FString& Original) const
		{
			static const TCHAR Alphabet[] = TEXT("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/.:- \u00e9\u4e2d");
			constexpr size_t AlphabetSize = UE_ARRAY_COUNT(Alphabet) - 1;
			const int32 At = Original.Len() == 0 ? 0 : Split % (Original.Len() + 1);
			FString Result = Original.Left(At);
			for (int32 Index = 0; Result.Len() + (Original.Len() - At) < Length; ++Index)
			{
				const uint8 Byte = FillerSize == 0 ? uint8('a') : Filler[size_t(Index) % FillerSize];
				Result.AppendChar(Alphabet[Byte % AlphabetSize]);
			}
			return Result + Original.Mid(At);
		}
	};

	void RequireRefusal(const FString& Error)
	{
		FuzzRequire(Error.Len() > 7 && Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) && Error[6] == ':');
	}

	FString CurrentEngineVersion()
	{
		return FEngineVersion::Current().ToString(EVersionComponent::Branch);
	}

	TArray<TSharedPtr<FJsonObject>> LoadSeeds(const char* Folder)
	{
		TArray<TSharedPtr<FJsonObject>> Seeds;
		std::vector<std::filesystem::path> Files;
		for (const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(QUORVEL_FUZZ_SEEDS) / Folder))
		{
			Files.push_back(Entry.path());
		}
		std::sort(Files.begin(), Files.end());
		for (const std::filesystem::path& File : Files)
		{
			std::ifstream In(File, std::ios::binary);
			std::stringstream Text;
			Text << In.rdbuf();
			TSharedPtr<FJsonObject> Object;
			if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Text.str().c_str()))), Object) && Object.IsValid())
			{
				Seeds.Add(Object);
			}
		}
		FuzzRequire(Seeds.Num() > 0);
		return Seeds;
	}

	// Every string value of a JSON document, in objects and arrays at any depth.
	void CollectStrings(TSharedPtr<FJsonValue>& Value, TArray<TSharedPtr<FJsonValue>*>& Out)
	{
		if (!Value.IsValid())
		{
			return;
		}
		if (Value->Type == EJson::String)
		{
			Out.Add(&Value);
		}
		else if (Value->Type == EJson::Array)
		{
			for (TSharedPtr<FJsonValue>& Element : const_cast<TArray<TSharedPtr<FJsonValue>>&>(Value->AsArray()))
			{
				CollectStrings(Element, Out);
			}
		}
		else if (Value->Type == EJson::Object)
		{
			for (TPair<FString, TSharedPtr<FJsonValue>>& Field : Value->AsObject()->Values)
			{
				CollectStrings(Field.Value, Out);
			}
		}
	}

	// A deep copy of Seed with its Place-th string value lengthened, as text.
	FString LengthenOneString(const TSharedPtr<FJsonObject>& Seed, const FRequest& Request)
	{
		FString Text;
		FJsonSerializer::Serialize(Seed.ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
		TSharedPtr<FJsonValue> Copy;
		FuzzRequire(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Copy) && Copy.IsValid());
		TArray<TSharedPtr<FJsonValue>*> Strings;
		CollectStrings(Copy, Strings);
		if (Strings.Num() > 0)
		{
			TSharedPtr<FJsonValue>& Chosen = *Strings[(size_t(Request.Place) * 7 + Request.Split) % size_t(Strings.Num())];
			Chosen = MakeShared<FJsonValueString>(Request.Lengthen(Chosen->AsString()));
		}
		FString Result;
		FJsonSerializer::Serialize(Copy->AsObject().ToSharedRef(), TJsonWriterFactory<>::Create(&Result));
		return Result;
	}

	void WriteText(const FFuzzScratch& Scratch, const char* Name, const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		Scratch.Write(Name, reinterpret_cast<const uint8_t*>(Utf8.Get()), size_t(Utf8.Length()));
	}

	// A Contract that the in-memory manifests meet up to the rule whose field is lengthened: the
	// identity matches, a native class is published without member records (so an unrecorded
	// property is looked up on the class), and the patch targets, maps and events are open.
	UQuorvelContract* MakeContract()
	{
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		Contract->AddToRoot();
		Contract->FormatVersion = 1;
		Contract->GameId = TEXT("sample.game");
		Contract->ContractId = FString::ChrN(64, TEXT('c'));
		Contract->EngineVersion = CurrentEngineVersion();
		Contract->CookProfile = TEXT("WindowsClient");
		for (const TCHAR* Path : {TEXT("/Script/QuorvelRuntime.QuorvelContract"), TEXT("/Game/Blueprints/BP_Door.BP_Door_C"), TEXT("/Script/Game.Creature")})
		{
			Contract->Types.AddDefaulted_GetRef().ClassPath = FSoftClassPath(Path);
		}
		FQuorvelMemberInfo& Script = Contract->Types[0].Members.AddDefaulted_GetRef();
		Script.Name = TEXT("UserConstructionScript");
		Script.Kind = EQuorvelMemberKind::Function;
		Script.Signature = TEXT("()");
		Script.bCallable = true;
		Contract->Types[2].bAllowInheritance = true;
		Contract->Types[2].bAllowModDescendants = true;
		FQuorvelCapabilityInfo& Capability = Contract->AuthoringCapabilities.AddDefaulted_GetRef();
		Capability.Id = TEXT("blueprint");
		Capability.RuntimeModules = {TEXT("CoreUObject")};
		const auto Policy = [Contract](const TCHAR* Package, const TCHAR* Object, const TCHAR* Class) -> FQuorvelAssetInfo&
		{
			FQuorvelAssetInfo& Info = Contract->AssetPolicies.AddDefaulted_GetRef();
			Info.PackagePath = Package;
			Info.ObjectPath = Object;
			Info.ClassPath = Class;
			Info.bPublic = true;
			Info.bEditable = true;
			Info.bAllowSocketAdditions = true;
			return Info;
		};
		Policy(TEXT("/Game/Characters/Hero_Skeleton"), TEXT("/Game/Characters/Hero_Skeleton.Hero_Skeleton"), TEXT("/Script/Engine.Skeleton"));
		Policy(TEXT("/Game/Props/Crate"), TEXT("/Game/Props/Crate.Crate"), TEXT("/Script/Engine.StaticMesh"));
		Policy(TEXT("/Game/Blueprints/BP_Door"), TEXT("/Game/Blueprints/BP_Door.BP_Door"), TEXT("/Script/Engine.Blueprint"));
		Policy(TEXT("/Game/Data/DT_Items"), TEXT("/Game/Data/DT_Items.DT_Items"), TEXT("/Script/Engine.DataTable"));
		FQuorvelAssetInfo& Map = Policy(TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena.Arena"), TEXT("/Script/Engine.World"));
		Map.MapPackages = {TEXT("/Game/Maps/Arena")};
		FQuorvelEventInfo& Event = Map.Events.AddDefaulted_GetRef();
		Event.EventId = TEXT("/Game/Events/OnRoundStart");
		Event.Signature = TEXT("(int32 Round)");
		Event.bPublic = true;
		Event.bOverridable = true;
		Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")};
		return Contract;
	}

	// A manifest that passes the checks before the lengthened field; its other lists stay empty.
	FQuorvelManifest BaseManifest(const UQuorvelContract& Contract)
	{
		FQuorvelManifest Manifest;
		Manifest.Id = ModId;
		Manifest.PluginName = PluginName;
		Manifest.GameId = Contract.GameId;
		Manifest.EngineVersion = Contract.EngineVersion;
		Manifest.CookProfile = Contract.CookProfile;
		Manifest.HostContract = Contract.ContractId;
		return Manifest;
	}

	void CheckCompatibility(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract)
	{
		FString Error;
		if (!Manifest.CheckCompatibility(&Contract, Error))
		{
			RequireRefusal(Error);
		}
	}

	void CheckInMemory(const FRequest& Request, const UQuorvelContract& Contract)
	{
		FQuorvelManifest M = BaseManifest(Contract);
		const auto Member = [&M](const FString& ClassPath, const FString& Name, const TCHAR* Kind, const FString& Signature)
		{
			FQuorvelUsedMember& Used = M.UsedMembers.AddDefaulted_GetRef();
			Used.ClassPath = ClassPath;
			Used.Name = Name;
			Used.Kind = Kind;
			Used.Signature = Signature;
		};
		const FString Native = TEXT("/Script/QuorvelRuntime.QuorvelContract");
		const TArray<TFunction<void()>> Places = {
			[&] { M.UsedTypes.Add(Request.Lengthen(Native)); },
			[&] { Member(Native, Request.Lengthen(TEXT("GameId")), TEXT("property"), TEXT("FString")); },
			[&] { Member(Native, Request.Lengthen(TEXT("UserConstructionScript")), TEXT("function"), TEXT("()")); },
			[&] { Member(Request.Lengthen(Native), TEXT("GameId"), TEXT("property"), TEXT("FString")); },
			[&] { Member(Native, TEXT("GameId"), TEXT("property"), Request.Lengthen(TEXT("FString"))); },
			[&] { M.UsedAssets.Add(Request.Lengthen(TEXT("/Game/Props/Crate"))); },
			[&] { M.UsedMaps.Add(Request.Lengthen(TEXT("/Game/Maps/Arena"))); },
			[&] { M.UsedEvents.Add({Request.Lengthen(TEXT("/Game/Events/OnRoundStart")), TEXT("(int32 Round)")}); },
			[&] { M.RequiredCapabilities.Add(Request.Lengthen(TEXT("blueprint"))); },
			[&] { M.RequiredRuntimeModules.Add(Request.Lengthen(TEXT("CoreUObject"))); },
			[&] { M.SlotPatches.Add({TEXT("/QV_1/Slot.Slot"), Request.Lengthen(TEXT("/Game/Characters/Hero_Skeleton.Hero_Skeleton"))}); },
			[&] { M.SocketPatches.Add({TEXT("/QV_1/Socket.Socket"), Request.Lengthen(TEXT("/Game/Props/Crate.Crate"))}); },
			[&] { M.FunctionPatches.Add({TEXT("/QV_1/Patch.Patch"), Request.Lengthen(TEXT("/Game/Blueprints/BP_Door.BP_Door_C"))}); },
			[&] { M.DataPatches.Add({TEXT("/QV_1/Data.Data"), Request.Lengthen(TEXT("/Game/Data/DT_Items.DT_Items"))}); },
			[&] {
				FQuorvelMapOverrideGroup& Group = M.MapOverrideGroups.AddDefaulted_GetRef();
				Group.MapPath = TEXT("/Game/Maps/Arena");
				Group.Packages = {TEXT("/Game/Maps/Arena"), Request.Lengthen(TEXT("/Game/Maps/Arena/_Generated_/Cell"))};
			},
		};
		Places[Request.Place % Places.Num()]();
		CheckCompatibility(M, Contract);
	}

	void CheckManifestSeed(const FRequest& Request, const TArray<TSharedPtr<FJsonObject>>& Seeds, const FFuzzScratch& Scratch,
		const UQuorvelContract& Contract)
	{
		static const TArray<FString> Policy = {TEXT("/Game/Characters/Hero_Skeleton"), TEXT("/Game/Props/Crate"), TEXT("/Game/Blueprints/BP_Door"),
			TEXT("/Game/Data/DT_Items"), TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Dunes")};
		const TSharedPtr<FJsonObject>& Seed = Seeds[(Request.Place / 16) % Seeds.Num()];
		WriteText(Scratch, "manifest.json", LengthenOneString(Seed, Request));
		const FString Path = Scratch.Path("manifest.json");
		FQuorvelManifest Manifest;
		FString Error;
		if (FQuorvelManifest::Read(Path, Manifest, Error, &Policy))
		{
			Manifest.GameId = Contract.GameId;
			Manifest.EngineVersion = Contract.EngineVersion;
			Manifest.CookProfile = Contract.CookProfile;
			Manifest.HostContract = Contract.ContractId;
			CheckCompatibility(Manifest, Contract);
		}
		else
		{
			RequireRefusal(Error);
		}
		FQuorvelManifest Source;
		Error.Reset();
		if (!FQuorvelManifest::ReadSource(Path, Source, Error))
		{
			RequireRefusal(Error);
		}
	}

	void CheckCatalogSeed(const FRequest& Request, const TArray<TSharedPtr<FJsonObject>>& Seeds, const FFuzzScratch& Scratch,
		const UQuorvelContract& Contract)
	{
		const TSharedPtr<FJsonObject>& Seed = Seeds[(Request.Place / 16) % Seeds.Num()];
		WriteText(Scratch, "catalog.json", LengthenOneString(Seed, Request));
		FQuorvelManifest Manifest;
		Manifest.Id = ModId;
		Manifest.PluginName = PluginName;
		Manifest.EntryClass = TEXT("/") + PluginName + TEXT("/Entry.Entry_C");
		TArray<FQuorvelTypeInfo> Types;
		FString Error;
		if (!Manifest.ReadCatalog(Scratch.Dir(), &Contract, 64, Types, Error))
		{
			RequireRefusal(Error);
			return;
		}
		for (const FQuorvelTypeInfo& Type : Types)
		{
			FuzzRequire(!Type.ClassPath.IsNull());
		}
	}

	// A Mod's typed name of the requested length: its runtime name exists exactly when the name
	// leaves room for the suffix; a map declaring it is refused unless both fit; adapting it (as
	// a name, a string, in containers and as map keys) never ends the process, and a text that
	// names no binding comes back exactly as it went in.
	void CheckTypedName(const FRequest& Request)
	{
		static const FGuid Guid(0x01234567, 0x89abcdef, 0x01234567, 0x89abcdef);
		static UStaticMesh* const Mesh = []
		{
			UStaticMesh* Made = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/FuzzNames/SM_Crate")), TEXT("SM_Crate"));
			Made->AddToRoot();
			return Made;
		}();
		const FString Text = Request.Lengthen(Request.Place % 2 ? TEXT("Grip") : TEXT("Grip_0123456789abcdef0123456789abcdef"));
		const FString Suffix = TEXT("_") + Guid.ToString(EGuidFormats::Digits).ToLower();
		const bool bFitsName = Text.Len() < NAME_SIZE;
		const FName Typed = bFitsName ? FName(Text.Len(), *Text) : NAME_None;
		const FName Runtime = UQuorvelNames::GetModRuntimeName(Typed, Guid);
		const FString Expected = Text.EndsWith(Suffix, ESearchCase::IgnoreCase) ? Text : Text + Suffix;
		FuzzRequire(Runtime.IsNone() == (Typed.IsNone() || Expected.Len() >= NAME_SIZE));

		UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
		Map->ModGuid = Guid;
		FQuorvelNameBinding& Binding = Map->Bindings.AddDefaulted_GetRef();
		Binding.Target = FSoftObjectPath(Mesh);
		Binding.OriginalName = Typed;
		Binding.RuntimeName = Request.Place % 4 < 2 ? Runtime : Typed;
		FString Error;
		if (UQuorvelNames::ValidateMap(Map, Guid, Error))
		{
			FuzzRequire(!Runtime.IsNone() && Binding.RuntimeName == Runtime && Text.Len() <= 223);
		}
		else
		{
			RequireRefusal(Error);
		}
		// Only a binding of at most 223 units is declared, so the long text names none.
		FQuorvelNameBinding& Short = Map->Bindings[0];
		Short.OriginalName = TEXT("Grip");
		Short.RuntimeName = UQuorvelNames::GetModRuntimeName(Short.OriginalName, Guid);
		UQuorvelNames::RegisterMap(Map);
		FuzzRequire(UQuorvelNames::AdaptString(Text, Guid, EQuorvelNameKind::Socket, Mesh).Equals(Text, ESearchCase::CaseSensitive));
		FuzzRequire(UQuorvelNames::AdaptStringArray({Text}, Guid, EQuorvelNameKind::Socket, Mesh).Num() == 1);
		FuzzRequire(UQuorvelNames::AdaptStringSet({Text, TEXT("Grip")}, Guid, EQuorvelNameKind::Socket, Mesh).Num() >= 1);
		if (bFitsName)
		{
			FuzzRequire(UQuorvelNames::AdaptName(Typed, Guid, EQuorvelNameKind::Socket, Mesh) == Typed);
		}
		const UFunction* Function = UQuorvelNames::StaticClass()->FindFunctionByName(TEXT("AdaptMapKeys"));
		const FMapProperty* NameKeys = CastField<FMapProperty>(Function->FindPropertyByName(TEXT("Name")));
		TMap<FName, int32> Names = {{Typed, 1}, {TEXT("Grip"), 2}};
		TMap<FName, int32> NamesOut;
		if (!UQuorvelNames::AdaptMapKeysRaw(&Names, NameKeys, &NamesOut, NameKeys, Guid, EQuorvelNameKind::Socket, Mesh, Error))
		{
			RequireRefusal(Error);
		}
		UQuorvelNames::UnregisterMap(Guid);
		Map->MarkAsGarbage();
	}

	// A published socket list with one name lengthened: read, or refused, never a crash.
	void CheckSocketBaseline(const FRequest& Request)
	{
		static const TCHAR* const Fields[] = {TEXT("socketName"), TEXT("boneName"), TEXT("originalName")};
		const FString Name = Request.Lengthen(TEXT("hand_r"));
		const FString Text = FString::Printf(TEXT("[{\"socketName\": \"Grip\", \"%s\": \"%s\"}]"), Fields[Request.Place % UE_ARRAY_COUNT(Fields)],
			*Name);
		TArray<FQuorvelSocketDefinition> Read;
		if (QuorvelSockets::ReadBaseline(Text, Read))
		{
			FuzzRequire(Read.Num() == 1 && Name.Len() < NAME_SIZE);
		}
		else
		{
			FuzzRequire(Read.Num() == 0);
		}
	}

	// A content folder of the process, mounted as "/FuzzNames/".
	struct FContent
	{
		FFuzzScratch Folder{"quorvel-long-names-content"};
		FContent()
		{
			FPackageName::RegisterMountPoint(TEXT("/FuzzNames/"), Folder.Dir() + TEXT("/"));
		}
	};

	// A function patch asset as the package reader reads it; one of its names is lengthened.
	void CheckPackage(const FRequest& Request, const FContent& Content)
	{
		FString Names[] = {TEXT("/FuzzNames/Input"), TEXT("/FuzzNames/Other"), TEXT("Input"), TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"),
			TEXT("Label"), TEXT("Unknown"), TEXT("FunctionName"), TEXT("Open"), TEXT("/Script/Engine.Actor"), TEXT("EventId")};
		FString& Chosen = Names[Request.Place % UE_ARRAY_COUNT(Names)];
		Chosen = Request.Lengthen(Chosen);
		const FString Body = FString::Printf(TEXT("TextPackage 1\nPackage \"%s\"\nDependency \"%s\" Game\nObject \"%s\" \"%s\" 00000001\nTag \"%s\" \"v\"\n\t%s=1\n")
												 TEXT("\tFunctions=((%s=\"%s\",%s=\"e\",ExecutorClass=\"%s\"))\nEnd\n"),
			*Names[0], *Names[1], *Names[2], *Names[3], *Names[4], *Names[5], *Names[6], *Names[7], *Names[9], *Names[8]);
		const FTCHARToUTF8 Utf8(*Body, Body.Len());
		const TArray<uint8> Bytes = PackageFileBytes(std::string(Utf8.Get(), size_t(Utf8.Length())));
		Content.Folder.Write("Input.uasset", Bytes.GetData(), size_t(Bytes.Num()));

		LoadPackage(nullptr, TEXT("/FuzzNames/Input"), LOAD_Quiet);
		FuzzUnloadPackage(TEXT("/FuzzNames/Input"));
		IAssetRegistry& Registry = IAssetRegistry::Get();
		Registry.ScanPathsSynchronous({TEXT("/FuzzNames")}, true);
		TArray<FAssetData> Assets;
		Registry.GetAssetsByPath(TEXT("/FuzzNames"), Assets, true, true);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FOutputDeviceRedirector::SetConsoleMuted(true);
	static const FFuzzScratch Scratch("quorvel-long-names");
	static const FContent Content;
	static UQuorvelContract* const Contract = MakeContract();
	static const TArray<TSharedPtr<FJsonObject>> ManifestSeeds = LoadSeeds("QuorvelManifest/corpus");
	static const TArray<TSharedPtr<FJsonObject>> CatalogSeeds = LoadSeeds("QuorvelCatalog/corpus");

	if (Size < 4)
	{
		return 0;
	}
	FRequest Request;
	Request.Reader = Data[0] % 6;
	Request.Place = Data[1];
	// Names a Mod adds gain a 33-unit suffix, so their texts start at 990 characters.
	Request.Length = Request.Reader < 4 ? 1000 + Data[2] % 101 : 990 + Data[2] % 111;
	Request.Split = Data[3];
	Request.Filler = Data + 4;
	Request.FillerSize = Size - 4;
	switch (Request.Reader)
	{
	case 0:
		CheckManifestSeed(Request, ManifestSeeds, Scratch, *Contract);
		break;
	case 1:
		CheckCatalogSeed(Request, CatalogSeeds, Scratch, *Contract);
		break;
	case 2:
		CheckInMemory(Request, *Contract);
		break;
	case 3:
		CheckPackage(Request, Content);
		break;
	case 4:
		CheckTypedName(Request);
		break;
	default:
		CheckSocketBaseline(Request);
		break;
	}
	return 0;
}
