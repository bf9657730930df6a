#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "TimelineComponent.generated.h"

// A timeline: a play position that advances with the component's tick while playing. Tracks and
// their events are not modelled; a timeline stops by itself at its length unless it loops.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API UTimelineComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UTimelineComponent();

	UFUNCTION(BlueprintCallable, Category = "Components|Timeline")
	void Play();
	UFUNCTION(BlueprintCallable, Category = "Components|Timeline")
	void PlayFromStart();
	UFUNCTION(BlueprintCallable, Category = "Components|Timeline")
	void Stop();
	UFUNCTION(BlueprintCallable, Category = "Components|Timeline")
	bool IsPlaying() const { return bPlaying; }
	UFUNCTION(BlueprintCallable, Category = "Components|Timeline")
	float GetPlaybackPosition() const { return Position; }
	void SetTimelineLength(float NewLength) { Length = NewLength; }
	float GetTimelineLength() const { return Length; }
	void SetLooping(bool bNewLooping) { bLooping = bNewLooping; }

	void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

private:
	float Position = 0.0f;
	float Length = 5.0f;
	bool bPlaying = false;
	bool bLooping = false;
};
