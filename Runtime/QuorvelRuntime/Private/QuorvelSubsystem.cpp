#include "QuorvelSubsystem.h"

#include "QuorvelContract.h"

UQuorvelSubsystem::UQuorvelSubsystem() = default;
UQuorvelSubsystem::~UQuorvelSubsystem() = default;
UWorld* UQuorvelSubsystem::GetWorld() const { return nullptr; }
void UQuorvelSubsystem::Initialize(FSubsystemCollectionBase& Collection) { Super::Initialize(Collection); }
void UQuorvelSubsystem::Deinitialize() { bDeinitializing = true; }
void UQuorvelSubsystem::CancelStartup() {}
FString UQuorvelSubsystem::GetLastError() const { return LastError; }
FString UQuorvelSubsystem::GetModsDirectory() const { return FString(); }
FQuorvelStartupProgress UQuorvelSubsystem::GetStartupProgress() const { return StartupProgress; }
bool UQuorvelSubsystem::HasContract() const { return Contract != nullptr; }
bool UQuorvelSubsystem::IsReady() const { return StartupProgress.State == EQuorvelReadiness::Ready; }
bool UQuorvelSubsystem::RetryStartup() { return false; }
const UQuorvelContract* UQuorvelSubsystem::GetContract() const { return Contract; }
bool UQuorvelSubsystem::CanBeginWorld(UWorld*) { return false; }
bool UQuorvelSubsystem::IsStartupLoadingWorld(const UWorld*) const { return false; }
bool UQuorvelSubsystem::IsSafeMenuWorld() const { return false; }
bool UQuorvelSubsystem::ActivateForWorld() { return false; }
bool UQuorvelSubsystem::PrepareNetworkArchive(const FString&, int64, const TArray<FString>&, FQuorvelPreparedSessionMod&, FString&) { return false; }
void UQuorvelSubsystem::Notify() {}
void UQuorvelSubsystem::PublishStartupProgress() {}
