#pragma once

#include "CoreMinimal.h"
#include "Containers/StringView.h"

class FProperty;
class FStructProperty;
class UObject;

// Which properties of engine assets are derived or editor-only state (thumbnails, import records,
// preview assets, expansion flags, cached identifiers) rather than authored source. Source capture
// skips them; the editor keeps them in its editor state instead. A pure query on reflection data.
namespace QuorvelAssetAdapters
{
	bool IsDerivedProperty(const FProperty* Property);
	// Whether a recorded field path names derived state of the object, which baseline comparisons
	// leave out: derived members, the texture source's bookkeeping, material instance overrides
	// whose override flag is off, and the "$Semantic.Adapter" record.
	bool IsLegacyDerivedField(const UObject* Object, const FString& FieldPath);

	// IsLegacyDerivedField for many paths of one object: the object's class tests are made once,
	// and a member name repeated by consecutive paths is looked up once. Answers equal those of
	// IsLegacyDerivedField. The object must not change while the judge is used.
	class FLegacyFieldJudge
	{
	public:
		explicit FLegacyFieldJudge(const UObject* InObject);
		bool IsLegacy(const FString& FieldPath) const;

	private:
		// Looks the member up and keeps the answer as the last one.
		bool IsDerivedMemberOf(const UObject* Subject, FStringView Head) const;

		const UObject* Object;
		bool bTexture = false;
		bool bBlueprint = false;
		// The object's material instance overrides member, when it has one.
		const FStructProperty* MaterialOverrides = nullptr;
		// The last member answer: the subject, the head as spelled and the answer.
		mutable const UObject* LastSubject = nullptr;
		mutable FString LastHead;
		mutable bool bLastDerived = false;
	};
}
