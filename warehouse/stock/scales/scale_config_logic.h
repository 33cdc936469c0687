// The scale settings dialog "Настройки весов" (TScaleConfigForm) without its
// widgets: which panel the kind shows, the label format list, the controls'
// values read from a parameter string and the string built back from them,
// and the two barcode prefixes that never stay equal.
//
// Kind 1 (VP-6F) shows the serial panel and one prefix for all wares, kind
// 2 (Shtrih-M) the network panel and both prefixes. Keys are written in a
// fixed order per kind; booleans as "1"/"0" and read as on only for "1".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace warehouse {

struct TScaleConfigValues {
    // Serial (kind 1).
    int comPortIndex = 1;  // 0 = COM1
    std::string baudRate = "9600";
    // Both kinds.
    int weightPrefix = 20;
    int piecePrefix = 20;
    int labelLength = 30;
    int labelType = 2;  // the index in the label format list
    // Network (kind 2).
    std::string ipAddress;
    std::string udpReceiverPort;
    std::string udpTransmitterPort;
    std::string udpTimeout;
    bool broadcasting = false;
    bool synchronize = false;
    std::string broadcastTimeout;
    std::string password;
    int maxPluCount = 5500;
    bool printDateAndTime = false;
    bool printCertificateSign = false;
    bool printBestBefore = false;
};

inline constexpr int kScalePrefixMin = 20;
inline constexpr int kScalePrefixMax = 29;

class TScaleConfigLogic {
public:
    void SetFormKind(int kind);
    int Kind() const { return kind_; }
    bool SerialPanelVisible() const { return kind_ == 1; }
    bool NetworkPanelVisible() const { return kind_ == 2; }
    bool PiecePrefixVisible() const { return kind_ == 2; }
    std::string WeightPrefixCaption() const;
    // "Формат 1".. and, past ten, "Польз. формат 1"..
    std::vector<std::string> LabelTypes() const;
    static std::vector<std::string> ComPorts();

    // Fills the values from the string and keeps it.
    void SetParams(const std::string& params);
    // The string built from the values.
    std::string GetParams() const;
    // OK: the kept string becomes the one built from the values.
    void Accept() { params_ = GetParams(); }
    const std::string& KeptParams() const { return params_; }

    TScaleConfigValues& Values() { return values_; }
    const TScaleConfigValues& Values() const { return values_; }

    // A prefix spin edit changed to value (clamped to 20..29); the other
    // prefix is never left equal to it.
    void ChangePiecePrefix(int value);
    void ChangeWeightPrefix(int value);

private:
    static int Separate(int value, int previous, int other);

    int kind_ = 0;
    std::string params_;
    TScaleConfigValues values_;
    int previousPiece_ = 20;
    int previousWeight_ = 20;
};

}  // namespace warehouse
