/*
 * Sets up a game instance with three active mods, a playing world and registered mod content, plus
 * a save class covering many property types. The constructor does this in dependent steps, and the
 * destructor undoes the changes to process-wide settings and mount points. NewData derives the
 * fields of a save object from one seed, and SeedOf recomputes them from a loaded object to tell
 * whether the data survived. RecordPath works out separately where a slot's record should lie on
 * disk.
 */
#include "QuorvelSaveFixture.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelContract.h"
#include "QuorvelSaveSubsystem.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/UnrealType.h"

#include <openssl/sha.h>

const FString FQuorvelSaveFixture::GameId = TEXT("sample-game");
const FGuid FQuorvelSaveFixture::OwnerGuid(0xA11CE000u, 0x1u, 0x2u, 0x3u);
const FGuid FQuorvelSaveFixture::DependencyGuid(0xB0B00000u, 0x4u, 0x5u, 0x6u);
const FGuid FQuorvelSaveFixture::OptionalGuid(0xC0FFEE00u, 0x7u, 0x8u, 0x9u);
const FString FQuorvelSaveFixture::OwnerId = TEXT("mod.owner");
const FString FQuorvelSaveFixture::DependencyId = TEXT("mod.dependency");
const FString FQuorvelSaveFixture::OptionalId = TEXT("mod.optional");
// The expected id is the owner GUID's four parts as 8 lowercase hex digits each, then "::" and the
// registered name. The constructor checks it against the id that registration returns, so GUID,
// name and this text must change together.
const FString FQuorvelSaveFixture::OwnerContentId = TEXT("a11ce000000000010000000200000003::banner");
const FString FQuorvelSaveFixture::DependencyContentId = TEXT("b0b00000000000040000000500000006::sword");
const FString FQuorvelSaveFixture::OptionalContentId = TEXT("c0ffee00000000070000000800000009::charm");

namespace
{
	// The slot's file name, computed apart from the code under test.
	FString Sha256Hex(const FString& Text)
	{
		// The hash runs over the UTF-8 bytes, so the result does not depend on the width of TCHAR.
		const std::string Utf8 = ToUtf8(Text);
		unsigned char Digest[SHA256_DIGEST_LENGTH];
		SHA256(reinterpret_cast<const unsigned char*>(Utf8.data()), Utf8.size(), Digest);
		FString Hex;
		for (unsigned char Byte : Digest)
		{
			Hex += FString::Printf(TEXT("%02x"), Byte);
		}
		return Hex;
	}

	// Accepts Start followed by any number of 'x', including none, so SeedOf can check padded text
	// without knowing how much padding NewData added.
	bool IsPaddedText(const FString& Text, const FString& Start)
	{
		if (!Text.StartsWith(Start, ESearchCase::CaseSensitive))
		{
			return false;
		}
		for (int32 Index = Start.Len(); Index < Text.Len(); ++Index)
		{
			if (Text[Index] != TEXT('x'))
			{
				return false;
			}
		}
		return true;
	}

	constexpr EPropertyFlags Saved = EPropertyFlags(CPF_Edit | CPF_SaveGame);

	// Finds the property by name and returns a reference into the object. T is not checked against
	// the property, so it must be the type given to AddVariable in MakeModSaveClass. The
	// const_cast lets NewData write and SeedOf read through the same helper.
	template <typename T>
	T& Value(const USaveGame* Data, const TCHAR* Name)
	{
		const FProperty* Property = Data->GetClass()->FindPropertyByName(FName(Name));
		checkf(Property, TEXT("Internal error: the save class has no %s"), Name);
		return *Property->ContainerPtrToValuePtr<T>(const_cast<USaveGame*>(Data));
	}

	UClass* MakeModSaveClass()
	{
		const FString Asset = TEXT("/") + FQuorvelSaveFixture::PluginName(FQuorvelSaveFixture::OwnerGuid) + TEXT("/Saves/BP_ModSave");
		// The class outlives a single fixture, so later ones reuse it instead of building a second
		// class at the same path.
		if (UClass* Existing = FindObject<UClass>(nullptr, *(Asset + TEXT(".BP_ModSave_C"))))
		{
			return Existing;
		}
		FBlueprintClassBuilder Builder(*Asset, USaveGame::StaticClass());
		Builder.AddVariable<bool>(TEXT("Flag"), Saved);
		Builder.AddVariable<uint8>(TEXT("Byte"), Saved);
		Builder.AddVariable<int32>(TEXT("Counter"), Saved);
		Builder.AddVariable<int64>(TEXT("Big"), Saved);
		Builder.AddVariable<float>(TEXT("Ratio"), Saved);
		Builder.AddVariable<double>(TEXT("Precise"), Saved);
		Builder.AddVariable<FString>(TEXT("Text"), Saved);
		Builder.AddVariable<FName>(TEXT("Name"), Saved);
		Builder.AddVariable<FText>(TEXT("Title"), Saved);
		Builder.AddVariable<FGuid>(TEXT("Id"), Saved);
		Builder.AddVariable<FVector>(TEXT("Place"), Saved);
		Builder.AddVariable<TObjectPtr<UObject>>(TEXT("Reference"), Saved);
		Builder.AddVariable<FSoftObjectPath>(TEXT("SoftPath"), Saved);
		Builder.AddVariable<TArray<int32>>(TEXT("Numbers"), Saved);
		Builder.AddVariable<TSet<FString>>(TEXT("Tags"), Saved);
		Builder.AddVariable<TMap<FString, int32>>(TEXT("Scores"), Saved);
		// Lacks CPF_SaveGame, unlike the variables above, so a test can tell whether unmarked
		// properties are left out of a save.
		Builder.AddVariable<int32>(TEXT("Unsaved"), CPF_Edit);
		UClass* Class = Builder.Finish();
		// Rooting keeps the garbage collector from destroying the class between fixtures.
		Class->AddToRoot();
		return Class;
	}
}

FString FQuorvelSaveFixture::PluginName(const FGuid& Guid)
{
	return TEXT("QV_") + Guid.ToString(EGuidFormats::Digits);
}

FQuorvelSaveFixture::FQuorvelSaveFixture()
{
	// The settings object is the class default, shared by the whole process, so the old list is
	// kept for the destructor. The new list is in place before the game instance and its
	// subsystems are created.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	PreviousOptionalGuids = Settings->OptionalSaveModGuids;
	Settings->OptionalSaveModGuids = {OptionalGuid};

	GameInstance = World.NewGameInstance();
	Mods = &FQuorvelWorldFixture::Subsystem(GameInstance);
	Saves = GameInstance->GetSubsystem<UQuorvelSaveSubsystem>();
	checkf(Saves, TEXT("Internal error: the game instance has no save subsystem"));
	// RecordPath uses the same GameId as a folder name, so the contract and the expected path have
	// to agree.
	FQuorvelWorldFixture::GiveContract(*Mods).GameId = GameId;
	AddActiveMod(OwnerId, OwnerGuid, TEXT("1.2.0"));
	AddActiveMod(DependencyId, DependencyGuid, TEXT("2.1.0"));
	AddActiveMod(OptionalId, OptionalGuid, TEXT("0.3.0"));

	PlayWorld = World.NewWorld(GameInstance);
	PlayWorld->BeginPlay();
	for (const FString& Id : {OwnerId, DependencyId, OptionalId})
	{
		checkf(Mods->EnsureModExecutionScope(PlayWorld, Id), TEXT("Internal error: no execution scope for %s"), *Id);
	}
	// Content paths are valid object paths only under a mounted root.
	for (const FGuid& Guid : {OwnerGuid, DependencyGuid, OptionalGuid})
	{
		FPackageName::RegisterMountPoint(TEXT("/") + PluginName(Guid) + TEXT("/"), FPaths::ProjectDir() / PluginName(Guid) / TEXT("Content/"));
	}
	FString StableId;
	FString Error;
	const FString OwnerRoot = TEXT("/") + PluginName(OwnerGuid);
	const FString DependencyRoot = TEXT("/") + PluginName(DependencyGuid);
	// verifyf evaluates its expression even where checks are compiled out, so the registration
	// still takes place. StableId is compared only after the call succeeded.
	verifyf(Mods->RegisterModContent(OwnerId, TEXT("banner"), FSoftObjectPath(OwnerRoot + TEXT("/Data/Banner.Banner")), 1, StableId, Error) && StableId == OwnerContentId,
		TEXT("Internal error: %s"), *Error);
	verifyf(Mods->RegisterModContent(DependencyId, TEXT("sword"), FSoftObjectPath(DependencyRoot + TEXT("/Data/Sword.Sword")), 2, StableId, Error)
			&& StableId == DependencyContentId,
		TEXT("Internal error: %s"), *Error);
	const FString OptionalRoot = TEXT("/") + PluginName(OptionalGuid);
	verifyf(Mods->RegisterModContent(OptionalId, TEXT("charm"), FSoftObjectPath(OptionalRoot + TEXT("/Data/Charm.Charm")), 1, StableId, Error)
			&& StableId == OptionalContentId,
		TEXT("Internal error: %s"), *Error);
	// The class's package path lies under the owner's plugin root, which was registered as a mount
	// point above.
	SaveClass = MakeModSaveClass();
}

FQuorvelSaveFixture::~FQuorvelSaveFixture()
{
	for (const FGuid& Guid : {OwnerGuid, DependencyGuid, OptionalGuid})
	{
		// Root and folder are built exactly as in the constructor, so that the same pair is taken
		// out again.
		FPackageName::UnRegisterMountPoint(TEXT("/") + PluginName(Guid) + TEXT("/"), FPaths::ProjectDir() / PluginName(Guid) / TEXT("Content/"));
	}
	GetMutableDefault<UQuorvelSettings>()->OptionalSaveModGuids = PreviousOptionalGuids;
}

FQuorvelModRecord& FQuorvelSaveFixture::AddActiveMod(const FString& Id, const FGuid& Guid, const FString& Version)
{
	// The record carries the mod's identity in both Manifest and Info; the two are filled with the
	// same values so that they agree whichever one is read.
	FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Mods, Id, EQuorvelState::Active);
	Record.Manifest.Guid = Guid;
	Record.Manifest.PluginName = PluginName(Guid);
	Record.Manifest.Version = Version;
	Record.Info.Guid = Guid;
	Record.Info.PluginName = PluginName(Guid);
	Record.Info.Version = Version;
	return Record;
}

FString FQuorvelSaveFixture::RecordPath(const FString& Slot) const
{
	// Hashing the slot gives a fixed name of 64 hex digits, so characters a file name could not
	// hold do no harm.
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/Saves") / GameId / OwnerGuid.ToString() / TEXT(""))
		+ Sha256Hex(Slot) + TEXT(".json");
}

// Fills a new object with values that follow from Seed. Seed 3 gives Flag true, Big 12884901895,
// Ratio 3.25, Numbers 3, 4, 5 and a gold score of 30. Use seeds from 0 to 214748364: SeedOf
// returns -1 for a mismatch, and a larger seed overflows Seed * 10. A formula changed here must
// change in SeedOf too.
USaveGame* FQuorvelSaveFixture::NewData(int32 Seed, int32 PaddingChars) const
{
	USaveGame* Data = NewObject<USaveGame>(GetTransientPackage(), SaveClass);
	Value<bool>(Data, TEXT("Flag")) = Seed % 2 == 1;
	// The remainder keeps the value within a byte: seed 300 gives 49.
	Value<uint8>(Data, TEXT("Byte")) = uint8(Seed % 251);
	Value<int32>(Data, TEXT("Counter")) = Seed;
	// The factor is 2 to the power of 32, so a nonzero seed needs more than 32 bits and a cut to
	// int32 would show.
	Value<int64>(Data, TEXT("Big")) = int64(Seed) * 4294967296ll + 7;
	Value<float>(Data, TEXT("Ratio")) = float(Seed) + 0.25f;
	// 0.1 has no exact binary form, so the exact comparison in SeedOf needs a save that keeps full
	// double precision.
	Value<double>(Data, TEXT("Precise")) = double(Seed) + 0.1;
	// The quotes and the line break need escaping in JSON; the padding lets a test make the record
	// as large as it wants.
	Value<FString>(Data, TEXT("Text")) = FString::Printf(TEXT("line \"%d\"\nnext"), Seed) + FString::ChrN(PaddingChars, TEXT('x'));
	Value<FName>(Data, TEXT("Name")) = FName(*FString::Printf(TEXT("Name_%d"), Seed));
	Value<FText>(Data, TEXT("Title")) = FText::FromString(FString::Printf(TEXT("Title %d"), Seed));
	Value<FGuid>(Data, TEXT("Id")) = FGuid(uint32(Seed), 1, 2, 3);
	Value<FVector>(Data, TEXT("Place")) = FVector(Seed, -Seed, 0.5);
	Value<TObjectPtr<UObject>>(Data, TEXT("Reference")) = SaveClass;
	Value<FSoftObjectPath>(Data, TEXT("SoftPath")) = FSoftObjectPath(FString::Printf(TEXT("/Game/Items/Item%d.Item%d"), Seed, Seed));
	Value<TArray<int32>>(Data, TEXT("Numbers")) = {Seed, Seed + 1, Seed + 2};
	Value<TSet<FString>>(Data, TEXT("Tags")) = {FString::Printf(TEXT("tag%d"), Seed), TEXT("common")};
	Value<TMap<FString, int32>>(Data, TEXT("Scores")) = {{TEXT("gold"), Seed * 10}, {TEXT("silver"), Seed}};
	// Differs from the default 0 that SeedOf expects, so an object straight from NewData yields
	// -1, and so does a loaded one if this value was saved.
	Value<int32>(Data, TEXT("Unsaved")) = 5;
	return Data;
}

int32 FQuorvelSaveFixture::SeedOf(const USaveGame* Data)
{
	// Counter supplies the seed and the other fields are checked against it. A damaged Counter
	// therefore shows up as a mismatch elsewhere.
	const int32 Seed = Value<int32>(Data, TEXT("Counter"));
	const TSet<FString>& Tags = Value<TSet<FString>>(Data, TEXT("Tags"));
	const TMap<FString, int32>& Scores = Value<TMap<FString, int32>>(Data, TEXT("Scores"));
	// The element counts are compared as well, so extra tags or scores count as a mismatch.
	// Reference is compared with the object's own class, since this static method has no SaveClass
	// to use.
	const bool bAgree = Value<bool>(Data, TEXT("Flag")) == (Seed % 2 == 1) && Value<uint8>(Data, TEXT("Byte")) == uint8(Seed % 251)
		&& Value<int64>(Data, TEXT("Big")) == int64(Seed) * 4294967296ll + 7 && Value<float>(Data, TEXT("Ratio")) == float(Seed) + 0.25f
		&& Value<double>(Data, TEXT("Precise")) == double(Seed) + 0.1 && IsPaddedText(Value<FString>(Data, TEXT("Text")), FString::Printf(TEXT("line \"%d\"\nnext"), Seed))
		&& Value<FName>(Data, TEXT("Name")) == FName(*FString::Printf(TEXT("Name_%d"), Seed))
		&& Value<FText>(Data, TEXT("Title")).ToString() == FString::Printf(TEXT("Title %d"), Seed)
		&& Value<FGuid>(Data, TEXT("Id")) == FGuid(uint32(Seed), 1, 2, 3) && Value<FVector>(Data, TEXT("Place")) == FVector(Seed, -Seed, 0.5)
		&& Value<TObjectPtr<UObject>>(Data, TEXT("Reference")) == Data->GetClass()
		&& Value<FSoftObjectPath>(Data, TEXT("SoftPath")) == FSoftObjectPath(FString::Printf(TEXT("/Game/Items/Item%d.Item%d"), Seed, Seed))
		&& Value<TArray<int32>>(Data, TEXT("Numbers")) == TArray<int32>{Seed, Seed + 1, Seed + 2} && Tags.Num() == 2
		&& Tags.Contains(FString::Printf(TEXT("tag%d"), Seed)) && Tags.Contains(TEXT("common")) && Scores.Num() == 2 && Scores.FindRef(TEXT("gold")) == Seed * 10
		&& Scores.FindRef(TEXT("silver")) == Seed && Value<int32>(Data, TEXT("Unsaved")) == 0;
	return bAgree ? Seed : -1;
}
