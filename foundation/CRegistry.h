#pragma once
// Reads and writes REG_SZ and REG_DWORD values under one key of the settings store, opening
// the key for one operation at a time. Every failure throws WinException with a fixed text.
#include <cstdint>

#include "platform/Registry.h"

// The system's key and the names of its values.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Halvik\\Savro";
inline constexpr const char* kWindowWidthValue = "DefaultWindowWidth";
inline constexpr const char* kWindowHeightValue = "DefaultWindowHeight";
inline constexpr const char* kDataFileValue = "DataFile";
inline constexpr const char* kImageTypeValue = "ImageType";
inline constexpr const char* kFtpUserValue = "FtpUser";
inline constexpr const char* kFtpPasswordValue = "FtpPassword";
inline constexpr const char* kConnectTimeoutValue = "ConnectTimeoutMs";
inline constexpr const char* kFetchTimeoutValue = "FetchTimeoutMs";
// The View menu's check items and the EVM limit (REG_DWORD each).
inline constexpr const char* kViewIdealPointsValue = "ViewIdealPoints";
inline constexpr const char* kViewEvmRingValue = "ViewEvmRing";
inline constexpr const char* kViewPersistenceValue = "ViewPersistence";
inline constexpr const char* kViewMeasurementsValue = "ViewMeasurements";
inline constexpr const char* kViewTrendValue = "ViewTrend";
inline constexpr const char* kViewSquareAspectValue = "ViewSquareAspect";
inline constexpr const char* kViewAxisLabelsValue = "ViewAxisLabels";
inline constexpr const char* kViewPeakMarkerValue = "ViewPeakMarker";
inline constexpr const char* kEvmLimitTenthsDbValue = "EvmLimitTenthsDb";

class CRegistry {
 public:
  CRegistry(int currentUser, const char* subKey);
  virtual ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // The text belongs to this object until the next successful GetString or its destruction.
  const char* GetString(const char* name);
  std::uint32_t GetDword(const char* name);
  void SetString(const char* name, const char* text);
  void SetDword(const char* name, const std::uint32_t* value);

 private:
  void Read(const char* name, std::uint32_t* type, unsigned char* data, std::uint32_t* size);
  void Write(const char* name, std::uint32_t type, const unsigned char* data, std::uint32_t size);

  plat::HKEY rootKey;
  char* subKey;
  char* lastString;
};
