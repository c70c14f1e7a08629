#pragma once
// A trip's detail in the main window: a plain stand-in that names the trip until the detail view
// with its day sections exists.

#include "WendlowKit/Coding/Json.h"  // before Qt, whose keyword macros clash with names in the kit

#include <QWidget>

#include <optional>
#include <string>

#include "WendlowKit/Model/TripList.h"

namespace wendlow {

class AppModel;

class MacTripDetailView : public QWidget {
  Q_OBJECT
 public:
  MacTripDetailView(TripSummary summary, std::optional<std::string> scrollToDay, AppModel& model,
                    QWidget* parent = nullptr);
  const TripSummary& summary() const { return summary_; }

 private:
  TripSummary summary_;
};

}  // namespace wendlow
