#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelSourceText.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace QuorvelAdapterTests;

namespace
{
	FString Digest(UObject* Source, const UObject* Root)
	{
		FString Out;
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::CaptureOwnedSource(Source, Root, Out, Error)) << TCHAR_TO_UTF8(*Error);
		return Out;
	}

	FString Properties(UObject* Object)
	{
		FString Out;
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::TryCanonicalProperties(Object, Object, Out, Error)) << TCHAR_TO_UTF8(*Error);
		return Out;
	}
}

TEST(QuorvelOwnedSource, CanonicalTextSortsWholeEntries)
{
	// "10:Abcdefghij..." sorts before "4:Abcd..." because the digit 1 comes before 4.
	EXPECT_EQ(Properties(MakeAsset<UQuorvelCaptureTestNames>(TEXT("Names"))), TEXT("10:Abcdefghij1:03:1:24:Abcd1:03:1:1"));
	EXPECT_EQ(Properties(MakeAsset<UQuorvelCaptureTestEmpty>(TEXT("Empty"))), FString()) << "transient members are not authored";
	EXPECT_EQ(QuorvelAssetAdapters::CanonicalProperties(nullptr, nullptr), TEXT("QV2412: source object is missing"));
	FString Text = TEXT("stale");
	FString Error;
	EXPECT_FALSE(QuorvelAssetAdapters::TryCanonicalProperties(nullptr, nullptr, Text, Error));
	EXPECT_EQ(Text, FString());
}

TEST(QuorvelOwnedSource, CheckedObjectsGiveTheirWholeTextWhenAskedLater)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Checked"));
	Asset->Count = 3;
	Asset->Counts = {{TEXT("a"), 1}};
	const FString Text = Properties(Asset);
	ASSERT_FALSE(Text.IsEmpty());
	FString Error = TEXT("stale");
	EXPECT_TRUE(QuorvelAssetAdapters::CheckCanonicalProperties(Asset, Asset, Error));
	EXPECT_EQ(Error, FString());

	// Within one capture scope a check comes first; the text asked for afterwards is whole, and a
	// later check is answered by it.
	const QuorvelAssetAdapters::FCaptureScope Scope;
	EXPECT_TRUE(QuorvelAssetAdapters::CheckCanonicalProperties(Asset, Asset, Error));
	EXPECT_EQ(Properties(Asset), Text);
	EXPECT_TRUE(QuorvelAssetAdapters::CheckCanonicalProperties(Asset, Asset, Error));
	EXPECT_EQ(Error, FString());
	EXPECT_FALSE(QuorvelAssetAdapters::CheckCanonicalProperties(nullptr, nullptr, Error));
	EXPECT_EQ(Error, TEXT("QV2412: source object is missing"));
}

TEST(QuorvelOwnedSource, PendingMeshAndTextureBuildsFinishBeforeCapture)
{
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("PendingMesh"));
	UTexture2D* Texture = MakeAsset<UTexture2D>(TEXT("PendingTexture"));
	Mesh->BeginCompilation();
	Texture->BeginCompilation();
	Properties(Mesh);
	Properties(Texture);
	EXPECT_FALSE(Mesh->IsCompiling());
	EXPECT_FALSE(Texture->IsCompiling());
}

TEST(QuorvelOwnedSource, MapsCompareByLivePairs)
{
	UQuorvelCaptureTestAsset* Holes = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Holes"));
	UQuorvelCaptureTestAsset* Dense = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Dense"));
	UQuorvelCaptureTestAsset* Never = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Never"));
	Holes->Counts = {{TEXT("a"), 1}, {TEXT("x"), 9}, {TEXT("b"), 2}};
	Holes->Counts.Remove(TEXT("x"));
	Dense->Counts = {{TEXT("b"), 2}, {TEXT("a"), 1}};
	EXPECT_EQ(Properties(Holes), Properties(Dense));
	EXPECT_EQ(Digest(Holes, Holes), Digest(Dense, Dense)) << "digests ignore the asset's own path";
	const FString Filled = Digest(Dense, Dense);

	Dense->Counts[TEXT("a")] = 5;
	EXPECT_NE(Properties(Dense), Properties(Holes));
	EXPECT_NE(Digest(Dense, Dense), Filled);

	Dense->Counts.Empty();
	EXPECT_EQ(Properties(Dense), Properties(Never));
	EXPECT_EQ(Digest(Dense, Dense), Digest(Never, Never));
	EXPECT_NE(Digest(Dense, Dense), Filled);
}

TEST(QuorvelOwnedSource, OwnsNonTransientObjectsInsideTheRootBreadthFirst)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Owner"));
	UQuorvelCaptureTestAsset* Outside = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Outside"));
	UQuorvelCaptureTestPart* First = NewObject<UQuorvelCaptureTestPart>(Asset, TEXT("First"));
	UQuorvelCaptureTestPart* Second = NewObject<UQuorvelCaptureTestPart>(Asset, TEXT("Second"));
	UQuorvelCaptureTestPart* Deep = NewObject<UQuorvelCaptureTestPart>(First, TEXT("Deep"));
	UQuorvelCaptureTestPart* Scratch = NewObject<UQuorvelCaptureTestPart>(Asset, TEXT("Scratch"), RF_Transient);
	Asset->Parts = {First, Outside, Scratch, Second};
	Asset->Point.Target = Second;
	First->Next = Deep;
	Deep->Next = Asset;

	TArray<UObject*> Objects;
	FString Error;
	const auto Names = [&Objects]
	{
		TArray<FString> Out;
		for (const UObject* Object : Objects)
		{
			Out.Add(Object->GetName());
		}
		return Out;
	};
	// Point (which names Second) comes before Parts in field order; Deep is one level further.
	// Second is met twice and Deep leads back to the asset: each is collected once, also when a
	// capture scope holds the walks, and a second walk in the same scope meets objects again.
	for (const bool bScoped : {false, true})
	{
		TUniquePtr<QuorvelAssetAdapters::FCaptureScope> Scope = bScoped ? MakeUnique<QuorvelAssetAdapters::FCaptureScope>() : nullptr;
		ASSERT_TRUE(QuorvelAssetAdapters::CollectOwnedSource(Asset, Asset, Objects, Error)) << TCHAR_TO_UTF8(*Error);
		EXPECT_EQ(Names(), (TArray<FString>{Asset->GetName(), TEXT("Second"), TEXT("First"), TEXT("Deep")})) << bScoped;
		ASSERT_TRUE(QuorvelAssetAdapters::CollectOwnedSource(First, Asset, Objects, Error)) << TCHAR_TO_UTF8(*Error);
		EXPECT_EQ(Names(), (TArray<FString>{TEXT("First"), TEXT("Deep")})) << bScoped;
	}

	const FString Before = Digest(Asset, Asset);
	Scratch->Value = 4;
	Outside->Count = 4;
	EXPECT_EQ(Digest(Asset, Asset), Before) << "transient and outside objects are not owned";
	Deep->Value = 4;
	EXPECT_NE(Digest(Asset, Asset), Before);

	EXPECT_EQ(Digest(nullptr, nullptr), QuorvelAssetAdapters::Sha256Text(TEXT("None"))) << "the root is not checked for a missing source";
	EXPECT_FALSE(QuorvelAssetAdapters::CollectOwnedSource(Asset, nullptr, Objects, Error));
	EXPECT_EQ(Error, TEXT("QV2412: source root or asset is missing"));
}

TEST(QuorvelOwnedSource, OwnedObjectLimitIsInclusive)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Crowd"));
	Asset->Parts.Reserve(QuorvelAssetAdapters::MaxOwnedSourceObjects);
	for (int32 Index = 1; Index < QuorvelAssetAdapters::MaxOwnedSourceObjects; ++Index)
	{
		Asset->Parts.Add(NewObject<UQuorvelCaptureTestPart>(Asset));
	}
	TArray<UObject*> Objects;
	FString Error;
	ASSERT_TRUE(QuorvelAssetAdapters::CollectOwnedSource(Asset, Asset, Objects, Error)) << TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(Objects.Num(), QuorvelAssetAdapters::MaxOwnedSourceObjects);
	UQuorvelCaptureTestPart* Beyond = NewObject<UQuorvelCaptureTestPart>(Asset);
	Beyond->Value = 7;
	Asset->Parts.Add(Beyond);
	EXPECT_FALSE(QuorvelAssetAdapters::CollectOwnedSource(Asset, Asset, Objects, Error));
	EXPECT_EQ(Error, TEXT("QV2412: owned source object limit exceeded: ") + Asset->GetPathName());
	// The same in a capture scope, whose result for the object beyond the limit stays whole.
	const QuorvelAssetAdapters::FCaptureScope Scope;
	EXPECT_FALSE(QuorvelAssetAdapters::CollectOwnedSource(Asset, Asset, Objects, Error));
	EXPECT_EQ(Error, TEXT("QV2412: owned source object limit exceeded: ") + Asset->GetPathName());
	const QuorvelAssetAdapters::FCaptureScope::FCanonicalText& Last = QuorvelAssetAdapters::CanonicalTextOf(Beyond, Asset);
	EXPECT_TRUE(Last.bCaptured);
	EXPECT_EQ(Last.Text, Properties(Beyond));
}

TEST(QuorvelOwnedSource, ScopeKeepsOneResultPerObjectAndRootThroughGrowth)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Indexed"));
	UQuorvelCaptureTestAsset* Other = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("IndexedOther"));
	TArray<UObject*> Parts;
	for (int32 Index = 0; Index < 300; ++Index)
	{
		Parts.Add(NewObject<UQuorvelCaptureTestPart>(Asset));
	}
	QuorvelAssetAdapters::FCaptureScope Scope;
	// Results are made one by one (the index grows many times over) for both roots; each pair gets
	// its own, which stays where it is and is found again afterwards.
	TArray<QuorvelAssetAdapters::FCaptureScope::FCanonicalText*> Made;
	for (const UObject* Root : {static_cast<const UObject*>(Asset), static_cast<const UObject*>(Other)})
	{
		for (UObject* Part : Parts)
		{
			bool bMade = false;
			Made.Add(&Scope.FindOrAddCanonical(Part, Root, bMade));
			EXPECT_TRUE(bMade);
			Made.Last()->Text = Part->GetName() + Root->GetName();
		}
	}
	Scope.ReserveCanonical(5000);
	int32 Next = 0;
	for (const UObject* Root : {static_cast<const UObject*>(Asset), static_cast<const UObject*>(Other)})
	{
		for (UObject* Part : Parts)
		{
			bool bMade = true;
			QuorvelAssetAdapters::FCaptureScope::FCanonicalText& Found = Scope.FindOrAddCanonical(Part, Root, bMade);
			EXPECT_FALSE(bMade);
			EXPECT_EQ(&Found, Made[Next++]);
			EXPECT_EQ(Found.Text, Part->GetName() + Root->GetName());
		}
	}
}

TEST(QuorvelOwnedSource, NextScopeOnTheThreadBuildsFromEmptyResults)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Kept"));
	TArray<UQuorvelCaptureTestPart*> Parts;
	for (int32 Index = 0; Index < 300; ++Index)
	{
		Parts.Add(NewObject<UQuorvelCaptureTestPart>(Asset));
		Parts.Last()->Value = Index;
		Asset->Parts.Add(Parts.Last());
	}
	// A scope leaves its results' room to the thread's next scope, whose results over the same
	// objects (several blocks of them) are made anew: a changed value shows, and nothing of an
	// earlier text, error, check or walk mark remains.
	const FString Before = Digest(Asset, Asset);
	{
		QuorvelAssetAdapters::FCaptureScope Scope;
		EXPECT_EQ(Digest(Asset, Asset), Before);
		bool bMade = false;
		QuorvelAssetAdapters::FCaptureScope::FCanonicalText& Stale = Scope.FindOrAddCanonical(Parts[7], Parts[7], bMade);
		Stale.Error = TEXT("stale");
		Stale.bText = false;
	}
	EXPECT_GT(QuorvelAssetAdapters::FCaptureScope::KeptCanonicalBytes(), SIZE_T(0));
	Parts[250]->Value = -1;
	const FString Changed = Digest(Asset, Asset);
	ASSERT_NE(Changed, Before);
	{
		QuorvelAssetAdapters::FCaptureScope Scope;
		EXPECT_EQ(Digest(Asset, Asset), Changed);
		bool bMade = false;
		const QuorvelAssetAdapters::FCaptureScope::FCanonicalText& Fresh = Scope.FindOrAddCanonical(Parts[7], Parts[7], bMade);
		EXPECT_TRUE(bMade);
		EXPECT_FALSE(Fresh.bCaptured);
		EXPECT_TRUE(Fresh.bText);
		EXPECT_EQ(Fresh.Text, FString());
		EXPECT_EQ(Fresh.Error, FString());
		EXPECT_EQ(Fresh.Walk, 0);
	}
}

TEST(QuorvelOwnedSource, ScopeKeepsBoundedRoomForTheThread)
{
	using QuorvelAssetAdapters::FCaptureScope;
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Bounded"));
	TArray<UObject*> Parts;
	for (int32 Index = 0; Index < 3000; ++Index)
	{
		Parts.Add(NewObject<UQuorvelCaptureTestPart>(Asset));
	}
	// Each case on a thread of its own, which starts with nothing kept. Many texts below the size
	// kept for one text, together above the total kept (of which the first blocks are kept, up to
	// it); a few texts above the size kept for one (of which only their results' entries are kept).
	struct FCase
	{
		int32 Results;
		int32 Chars;
		SIZE_T AtLeast;
		SIZE_T AtMost;
	};
	const FCase Cases[] = {
		{3000, 4000, FCaptureScope::MaxKeptCanonicalBytes / 2, FCaptureScope::MaxKeptCanonicalBytes},
		{100, 64 << 10, 1, FCaptureScope::MaxKeptCanonicalTextBytes},
	};
	for (const FCase& Case : Cases)
	{
		SIZE_T Kept = 0;
		std::thread Thread([&]
		{
			{
				FCaptureScope Scope;
				for (int32 Index = 0; Index < Case.Results; ++Index)
				{
					bool bMade = false;
					Scope.FindOrAddCanonical(Parts[Index], Asset, bMade).Text = FString::ChrN(Case.Chars, TEXT('x'));
				}
			}
			Kept = FCaptureScope::KeptCanonicalBytes();
		});
		Thread.join();
		EXPECT_GE(Kept, Case.AtLeast) << Case.Chars;
		EXPECT_LE(Kept, Case.AtMost) << Case.Chars;
	}
}
