#include "Editor/QuorvelOfflinePlayWorlds.h"
#include "Editor/QuorvelEditorModule.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelLog.h"

#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"

bool QuorvelOfflinePlayWorlds::StartsInEntryMap(const FString& EditorMap)
{
	return EditorMap.StartsWith(TEXT("/Temp/"), ESearchCase::IgnoreCase) || EditorMap.Equals(TemplateMap, ESearchCase::IgnoreCase);
}

void FQuorvelEditorModule::UpdateOfflinePlayWorlds()
{
	if (!QuorvelSDKOffline::IsOfflinePlaySession() || GEngine == nullptr)
	{
		return;
	}
	const TSharedPtr<FJsonObject> Profile = QuorvelSDKOffline::FindSelectedTestProfile();
	FString EntryMap;
	// A profile without an entry map plays the editor's map as it is.
	if (!Profile.IsValid() || !Profile->TryGetStringField(TEXT("entryMap"), EntryMap) || EntryMap.IsEmpty())
	{
		return;
	}
	// A map load replaces a context's world, never the list of contexts; the copy keeps the walk
	// independent of it all the same.
	const TArray<FWorldContext*> Contexts = GEngine->GetWorldContexts();
	for (FWorldContext* Context : Contexts)
	{
		const UWorld* World = Context->World();
		if (Context->WorldType != EWorldType::PIE || World == nullptr
			|| !QuorvelOfflinePlayWorlds::StartsInEntryMap(UWorld::RemovePIEPrefix(World->GetOutermost()->GetName())))
		{
			continue;
		}
		// "entryMap" comes from the SDK's file: only a long package name is loaded, never a URL.
		FString Error;
		if (!FPackageName::IsValidLongPackageName(EntryMap) || !GEngine->LoadMap(*Context, FURL(nullptr, *EntryMap, TRAVEL_Absolute), Error))
		{
			const FString Message = FString(QuorvelOfflinePlayWorlds::EntryMapCannotLoad) + EntryMap;
			UE_LOG(LogQuorvel, Error, TEXT("%s"), *Message);
			ShowNotification(FText::FromString(Message), EQuorvelNotificationResult::Failure);
			if (GEditor != nullptr)
			{
				GEditor->RequestEndPlayMap();
			}
			return;
		}
		UE_LOG(LogQuorvel, Display, TEXT("Offline play starts in the test profile's entry map %s"), *EntryMap);
	}
}
