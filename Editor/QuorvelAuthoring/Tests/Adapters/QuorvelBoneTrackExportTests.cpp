/*
 * Tests the cached text export of an animation's bone tracks: it must equal the engine's own
 * export, and the cache may answer only when model, track data and culture are unchanged.
 * MakeModel builds tracks whose keys follow from bone and frame numbers, so two models of the same
 * size hold equal data. Hits and misses are read from the cache statistics, which belong to the
 * whole process. That is why each test first creates an FTrackCacheScope.
 */
#include "Adapters/QuorvelBoneTrackExport.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"

#include "Animation/AnimDataModel.h"
#include "Internationalization/Internationalization.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// Clears the cache on entry, so the counts start at zero, and again on exit, even when an
	// ASSERT leaves the test early.
	struct FTrackCacheScope
	{
		FTrackCacheScope() { QuorvelAssetAdapters::ResetBoneTrackExportCache(); }
		~FTrackCacheScope() { QuorvelAssetAdapters::ResetBoneTrackExportCache(); }
	};

	UAnimDataModel* MakeModel(const TCHAR* Name, int32 Bones, int32 Frames)
	{
		UAnimDataModel* Model = MakeAsset<UAnimDataModel>(Name);
		for (int32 Bone = 0; Bone < Bones; ++Bone)
		{
			FBoneAnimationTrack& Track = Model->BoneAnimationTracks.AddDefaulted_GetRef();
			Track.Name = FName(*FString::Printf(TEXT("Bone%d"), Bone));
			Track.BoneTreeIndex = Bone;
			for (int32 Frame = 0; Frame < Frames; ++Frame)
			{
				// Frame and bone are both part of the position, so no two keys of a model share
				// one and a mixed-up track or frame shows in the text.
				Track.InternalTrackData.PosKeys.Add(FVector(Frame, Bone, 0.5));
				Track.InternalTrackData.RotKeys.Add(FQuat::Identity);
				Track.InternalTrackData.ScaleKeys.Add(FVector(1.0));
			}
		}
		return Model;
	}

	const FProperty* Property(UClass* Class, const TCHAR* Name)
	{
		return Class->FindPropertyByName(FName(Name));
	}

	// The reference text: a direct export with no default value to compare against and no port
	// flags.
	FString EngineExport(const FProperty* Prop, const void* Container, UObject* Owner)
	{
		FString Text;
		Prop->ExportTextItem(Text, Prop->ContainerPtrToValuePtr<void>(Container, 0), nullptr, Owner, PPF_None);
		return Text;
	}
}

TEST(QuorvelBoneTrackExport, RepeatedBaselinesComeFromTheCacheAndChangesMiss)
{
	FTrackCacheScope Scope;
	UAnimDataModel* Model = MakeModel(TEXT("Tracks"), 3, 20);
	const FProperty* Tracks = Property(UAnimDataModel::StaticClass(), TEXT("BoneAnimationTracks"));
	FString First;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, First));
	EXPECT_EQ(First, EngineExport(Tracks, Model, Model)) << "the text is the engine's export";
	FString Second;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Second));
	EXPECT_EQ(Second, First);
	// The first call missed and stored its text, the second found it, so there is exactly one hit.
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Hits, 1);
	// Counts two bytes for each character of the one stored text, without the terminator.
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().StoredBytes, static_cast<int64>(First.Len()) * 2);

	// A 1e-7 move is a new canonical digest: a miss and a fresh export, even where the export's
	// six decimals do not show it.
	Model->BoneAnimationTracks[1].InternalTrackData.PosKeys[4].Z += 1e-7;
	FString Moved;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Moved));
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Hits, 1);
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Entries, 2);
	// Moves the key from about 0.5 to 7, which six decimals do show, so this time the text itself
	// has to differ from the first.
	Model->BoneAnimationTracks[1].InternalTrackData.PosKeys[4].Z = 7.0;
	FString Changed;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Changed));
	EXPECT_NE(Changed, First);
	EXPECT_EQ(Changed, EngineExport(Tracks, Model, Model));

	// Another data model with equal tracks is another key.
	UAnimDataModel* Copy = MakeModel(TEXT("TracksCopy"), 3, 20);
	FString Other;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Copy, Copy, Other));
	EXPECT_EQ(Other, First);
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Hits, 1);
}

TEST(QuorvelBoneTrackExport, CultureOrLocaleSwitchMisses)
{
	FTrackCacheScope Scope;
	UAnimDataModel* Model = MakeModel(TEXT("TracksLocale"), 1, 2);
	const FProperty* Tracks = Property(UAnimDataModel::StaticClass(), TEXT("BoneAnimationTracks"));
	FInternationalization& I18N = FInternationalization::Get();
	// The culture is global to the process, so its name is kept in order to switch back once the
	// second capture is done.
	const FString Culture = I18N.GetCurrentCulture()->GetName();
	FString Text;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Text));
	ASSERT_TRUE(I18N.SetCurrentCulture(TEXT("zh-Hans")));
	FString Switched;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Switched));
	I18N.SetCurrentCulture(Culture);
	EXPECT_EQ(Switched, Text);
	// Both texts are equal here, yet they are stored as two entries: the culture is part of what
	// identifies an entry, whether or not it affects the text.
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Hits, 0);
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Entries, 2);
}

TEST(QuorvelBoneTrackExport, OtherPropertiesOwnersAndLayoutsAreLeftToTheCaller)
{
	FTrackCacheScope Scope;
	UAnimDataModel* Model = MakeModel(TEXT("TracksOther"), 1, 2);
	UQuorvelCaptureTestTracks* Foreign = MakeAsset<UQuorvelCaptureTestTracks>(TEXT("ForeignTracks"));
	// One element is enough to give the foreign array something to export, so a refusal can't be
	// put down to an empty array.
	Foreign->BoneAnimationTracks.AddDefaulted();
	struct FCase
	{
		const char* Name;
		const FProperty* Property;
		const void* Container;
		UObject* Owner;
	};
	const FProperty* Tracks = Property(UAnimDataModel::StaticClass(), TEXT("BoneAnimationTracks"));
	const FProperty* ForeignTracks = Property(UQuorvelCaptureTestTracks::StaticClass(), TEXT("BoneAnimationTracks"));
	// Each row breaks a different condition. The third is the subtle one: the property name and
	// the class of the owner both fit, but the element struct has an extra member, so its layout
	// isn't the expected one.
	const FCase Cases[] = {
		{"another property of the data model", Property(UAnimDataModel::StaticClass(), TEXT("PlayLength")), Model, Model},
		{"the property name on another class", ForeignTracks, Foreign, Foreign},
		{"a track with a member more", ForeignTracks, Foreign, Model},
		{"no owner", Tracks, Model, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		// On a refusal the caller does its own export, so the text passed in must come back as it
		// was.
		FString Text = TEXT("untouched");
		EXPECT_FALSE(QuorvelAssetAdapters::CaptureBoneAnimationTracks(Case.Property, Case.Container, Case.Owner, Text)) << Case.Name;
		EXPECT_EQ(Text, TEXT("untouched")) << Case.Name;
	}
	// Refused requests must not leave entries behind either.
	EXPECT_EQ(QuorvelAssetAdapters::GetBoneTrackExportCacheStats().Entries, 0);
}
