/*
 * Registers the end-play reasons with the reflection system on first use, and defines the shared
 * attachment and detachment rule presets that callers pass by name.
 */
#include "Engine/EngineTypes.h"
#include "UObject/ReflectionBuilder.h"

template <>
UEnum* StaticEnum<EEndPlayReason::Type>()
{
	static UEnum* Enum = nullptr;
	if (!Enum)
	{
		// Enum is the variable tested above, so registration is done once and later calls return
		// the stored pointer. The list is written by hand: an enumerator added to the C++ type
		// must be added here too, or reflection will not know its name.
		UE::CoreUObject::Private::GetStaticEnum(TEXT("/Script/Engine"), TEXT("EEndPlayReason"), Enum, UEnum::ECppForm::Namespaced,
			{{TEXT("Destroyed"), EEndPlayReason::Destroyed}, {TEXT("LevelTransition"), EEndPlayReason::LevelTransition},
				{TEXT("EndPlayInEditor"), EEndPlayReason::EndPlayInEditor}, {TEXT("RemovedFromWorld"), EEndPlayReason::RemovedFromWorld},
				{TEXT("Quit"), EEndPlayReason::Quit}});
	}
	return Enum;
}

const FAttachmentTransformRules FAttachmentTransformRules::KeepRelativeTransform(EAttachmentRule::KeepRelative, false);
const FAttachmentTransformRules FAttachmentTransformRules::KeepWorldTransform(EAttachmentRule::KeepWorld, false);
const FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetNotIncludingScale(EAttachmentRule::SnapToTarget, false);
const FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetIncludingScale(EAttachmentRule::SnapToTarget, false);
const FDetachmentTransformRules FDetachmentTransformRules::KeepRelativeTransform(EDetachmentRule::KeepRelative, true);
const FDetachmentTransformRules FDetachmentTransformRules::KeepWorldTransform(EDetachmentRule::KeepWorld, true);
