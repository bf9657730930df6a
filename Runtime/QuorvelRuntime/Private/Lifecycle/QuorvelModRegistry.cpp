#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelUserSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	constexpr int32 FormatVersion = 3;

	namespace Messages = QuorvelUserSettingsMessages;
	using QuorvelUserSettingsLimits::MaxIdsPerList;

	// The valid Mod ids among the elements; anything else is dropped without error.
	template <typename AddFunction>
	void ForEachValidId(const TArray<TSharedPtr<FJsonValue>>& Elements, AddFunction Add)
	{
		for (const TSharedPtr<FJsonValue>& Element : Elements)
		{
			FString Id;
			if (Element.IsValid() && Element->TryGetString(Id) && QuorvelFiles::IsId(Id))
			{
				Add(Id);
			}
		}
	}

	// The member as an array, or null when it is absent or of another JSON type.
	const TArray<TSharedPtr<FJsonValue>>* FindArray(const FJsonObject& Object, const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		if (!Object.HasTypedField<EJson::Array>(Key) || !Object.TryGetArrayField(Key, Elements))
		{
			return nullptr;
		}
		return Elements;
	}

	// Moves a settings file the reader refused to an unused name beside it. A file already gone
	// needs nothing.
	bool KeepRefusedSettingsAside(const FString& Path, FString& OutError)
	{
		IFileManager& FileManager = IFileManager::Get();
		if (!FileManager.FileExists(*Path))
		{
			return true;
		}
		const FString Base = FPaths::GetPath(Path) / FPaths::GetBaseFilename(Path) + TEXT(".refused");
		FString Aside = Base + TEXT(".json");
		for (int32 Number = 2; FileManager.FileExists(*Aside) || FileManager.DirectoryExists(*Aside); ++Number)
		{
			Aside = Base + TEXT("-") + FString::FromInt(Number) + TEXT(".json");
		}
		if (!FileManager.Move(*Aside, *Path, false))
		{
			OutError = FString(QuorvelUserSettingsMessages::CannotKeepRefused) + Path;
			return false;
		}
		UE_LOG(LogQuorvel, Warning, TEXT("Kept refused user settings as %s"), *Aside);
		return true;
	}

	// Written sorted with the engine's case-insensitive order, the same one the load order uses, so
	// the file does not depend on the order choices were made in.
	TArray<TSharedPtr<FJsonValue>> SortedIds(const TSet<FString>& Ids)
	{
		TArray<FString> Sorted = Ids.Array();
		Sorted.StableSort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Id : Sorted)
		{
			Values.Add(MakeShared<FJsonValueString>(Id));
		}
		return Values;
	}
}

bool FQuorvelModRegistry::LoadSettings(const FString& Path, FString& OutError)
{
	if (!IFileManager::Get().FileExists(*Path))
	{
		return true;
	}
	// Whatever the reader refuses below is moved aside before the first save replaces it.
	bSettingsFileRefused = true;
	TSharedPtr<FJsonObject> Settings;
	FString ReadError;
	if (!QuorvelFiles::ReadJson(Path, QuorvelUserSettingsLimits::MaxFileBytes, Settings, ReadError))
	{
		OutError = ReadError;
		return false;
	}

	// Members are taken one after the other; a refusal keeps what the earlier ones added.
	const TArray<TSharedPtr<FJsonValue>>* Disabled = FindArray(*Settings, TEXT("disabled"));
	if (Disabled == nullptr || Disabled->Num() > MaxIdsPerList)
	{
		OutError = Messages::Invalid;
		return false;
	}
	ForEachValidId(*Disabled, [this](const FString& Id) { DisabledModIds.Add(Id); });

	if (const TArray<TSharedPtr<FJsonValue>>* Enabled = FindArray(*Settings, TEXT("enabled")))
	{
		if (Enabled->Num() > MaxIdsPerList)
		{
			OutError = Messages::InvalidEnabled;
			return false;
		}
		ForEachValidId(*Enabled, [this](const FString& Id) { EnabledModIds.Add(Id); });
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Order = FindArray(*Settings, TEXT("order")))
	{
		if (Order->Num() > MaxIdsPerList)
		{
			OutError = Messages::InvalidOrder;
			return false;
		}
		ForEachValidId(*Order, [this](const FString& Id) { UserOrder.AddUnique(Id); });
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Removals = FindArray(*Settings, TEXT("pendingRemoval")))
	{
		if (Removals->Num() > MaxIdsPerList)
		{
			OutError = Messages::InvalidRemovals;
			return false;
		}
		ForEachValidId(*Removals, [this](const FString& Id) { PendingRemovalModIds.Add(Id); });
	}

	const TSharedPtr<FJsonObject>* Variants = nullptr;
	if (Settings->HasTypedField<EJson::Object>(TEXT("selectedVariants")) && Settings->TryGetObjectField(TEXT("selectedVariants"), Variants))
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Variants)->Values)
		{
			bool bUseSourceProject = false;
			// Only a JSON boolean: numbers and strings that would convert are not choices.
			if (QuorvelFiles::IsId(Member.Key) && Member.Value.IsValid() && Member.Value->Type == EJson::Boolean
				&& Member.Value->TryGetBool(bUseSourceProject))
			{
				SelectedVariants.Add(Member.Key, bUseSourceProject);
			}
		}
	}
	bSettingsFileRefused = false;
	return true;
}

bool FQuorvelModRegistry::SaveSettings(const FString& Path, FString& OutError)
{
	auto FailSave = [&OutError](const FString& Error)
	{
		OutError = Error;
		return false;
	};

	// Never write what the next start would refuse: the previous file stays instead.
	if (DisabledModIds.Num() > MaxIdsPerList || EnabledModIds.Num() > MaxIdsPerList || UserOrder.Num() > MaxIdsPerList
		|| PendingRemovalModIds.Num() > MaxIdsPerList)
	{
		return FailSave(Messages::TooManyChoices);
	}

	const TSharedRef<FJsonObject> Settings = MakeShared<FJsonObject>();
	Settings->SetArrayField(TEXT("disabled"), SortedIds(DisabledModIds));
	Settings->SetArrayField(TEXT("enabled"), SortedIds(EnabledModIds));
	TArray<TSharedPtr<FJsonValue>> Order;
	for (const FString& Id : UserOrder)
	{
		Order.Add(MakeShared<FJsonValueString>(Id));
	}
	Settings->SetArrayField(TEXT("order"), Order);
	Settings->SetArrayField(TEXT("pendingRemoval"), SortedIds(PendingRemovalModIds));
	Settings->SetNumberField(TEXT("formatVersion"), FormatVersion);
	const TSharedRef<FJsonObject> Variants = MakeShared<FJsonObject>();
	for (const TPair<FString, bool>& Variant : SelectedVariants)
	{
		Variants->SetBoolField(Variant.Key, Variant.Value);
	}
	Settings->SetObjectField(TEXT("selectedVariants"), Variants);

	FString Text;
	// Only strings, booleans and a whole number go in, so the writer has nothing it could refuse.
	const bool bSerialised = FJsonSerializer::Serialize(Settings, TJsonWriterFactory<>::Create(&Text));
	checkf(bSerialised, TEXT("Internal error: user settings could not be serialised"));
	if (FTCHARToUTF8(*Text, Text.Len()).Length() > QuorvelUserSettingsLimits::MaxFileBytes)
	{
		return FailSave(Messages::TooManyChoices);
	}
	if (bSettingsFileRefused)
	{
		FString AsideError;
		if (!KeepRefusedSettingsAside(Path, AsideError))
		{
			return FailSave(AsideError);
		}
		bSettingsFileRefused = false;
	}
	FString WriteError;
	if (!QuorvelFiles::WriteUtf8Atomic(Path, Text, WriteError))
	{
		return FailSave(WriteError);
	}
	return true;
}

TArray<FQuorvelInfo> UQuorvelSubsystem::GetInstalledMods() const
{
	return Registry.Installed();
}

FString UQuorvelSubsystem::FindEnabledModId(const FGuid& ModGuid) const
{
	return Registry.FindEnabledModId(ModGuid);
}

bool FQuorvelModRegistry::IsInstalledBefore(const FQuorvelInfo& A, const FQuorvelInfo& B) const
{
	auto Position = [this](const FString& Id) {
		const int32 Index = UserOrder.IndexOfByPredicate([&Id](const FString& Listed) { return Listed.Equals(Id, ESearchCase::IgnoreCase); });
		return Index == INDEX_NONE ? MAX_int32 : Index;
	};
	const int32 PositionA = Position(A.Id);
	const int32 PositionB = Position(B.Id);
	if (PositionA != PositionB)
	{
		return PositionA < PositionB;
	}
	return PositionA == MAX_int32 && A.Id.ToLower().Compare(B.Id.ToLower(), ESearchCase::CaseSensitive) < 0;
}

TArray<FQuorvelInfo> FQuorvelModRegistry::Installed() const
{
	TArray<FQuorvelInfo> List = RejectedPackages;
	for (const TPair<FString, FQuorvelModRecord>& Entry : Records)
	{
		List.Add(Entry.Value.Info);
	}
	List.StableSort([this](const FQuorvelInfo& A, const FQuorvelInfo& B) { return IsInstalledBefore(A, B); });
	return List;
}

FString FQuorvelModRegistry::FindEnabledModId(const FGuid& ModGuid) const
{
	// The first enabled record of the installed list with the GUID, found without building the list.
	const FQuorvelInfo* First = nullptr;
	auto Consider = [this, &ModGuid, &First](const FQuorvelInfo& Info) {
		if (Info.bEnabled && Info.Guid == ModGuid && (First == nullptr || IsInstalledBefore(Info, *First)))
		{
			First = &Info;
		}
	};
	for (const FQuorvelInfo& Rejected : RejectedPackages)
	{
		Consider(Rejected);
	}
	for (const TPair<FString, FQuorvelModRecord>& Entry : Records)
	{
		Consider(Entry.Value.Info);
	}
	return First ? First->Id : FString();
}
