// The location rule: where the City ends and the State/Country begins, and the countries'
// names from iso-codes.
#include "builder/nodelist_location.h"

#include <gtest/gtest.h>

#include <string>

namespace builder {
namespace {

TEST(NodelistLocationTest, SplitsCityAndStateOrCountry) {
  struct Case {
    std::string location;
    std::string city;
    std::string state;
  };
  const Case cases[] = {
      {"Pewaukee_WI", "Pewaukee", "WI"},
      {"Ramsgate_UK", "Ramsgate", "UK"},
      {"Dallas_USA", "Dallas", "USA"},
      {"Creswell_Derbyshire_UK", "Creswell_Derbyshire", "UK"},
      {"Zoetermeer_Netherlands", "Zoetermeer", "NL"},
      {"S/C_Tenerife_Spain", "S/C_Tenerife", "ES"},
      {"Wellington_New_Zealand", "Wellington", "NZ"},
      {"Leeds_united_kingdom", "Leeds", "GB"},   // any case
      {"Juba_South_Sudan", "Juba", "SS"},        // the longest name wins over "Sudan"
      {"Khartoum_Sudan", "Khartoum", "SD"},
      {"Sweden", "", "SE"},                       // a country alone
      {"CHINA", "", "CN"},
      {"Tehran_Iran", "Tehran", "IR"},            // a common name
      {"NZ", "", "NZ"},
      {"Beijing", "Beijing", ""},                 // neither: the City whole
      {"Zheng_Zhou", "Zheng_Zhou", ""},
      {"Somewhere_Il", "Somewhere_Il", ""},       // a code is in capitals
      {"Town_ABCD", "Town_ABCD", ""},             // and of 2 or 3 letters
      {"New_Zealand_Road", "New_Zealand_Road", ""},
      {"_Ramsgate__UK_", "Ramsgate", "UK"},       // blanks trimmed from both parts
      {"Ramsgate UK", "Ramsgate", "UK"},
      {"", "", ""},
      {"_", "", ""},
      // A code right before the part that gives the State/Country is the State, when a
      // City stands before it; the country after it is left out.
      {"Denver_CO_US", "Denver", "CO"},
      {"Los_Angeles_CA_US", "Los_Angeles", "CA"},
      {"Dallas_TX_USA", "Dallas", "TX"},
      {"Ottawa_ON_Canada", "Ottawa", "ON"},
      {"Sydney_NSW_Australia", "Sydney", "NSW"},
      {"Rio_de_Janeiro_RJ_Brazil", "Rio_de_Janeiro", "RJ"},
      {"Auckland_AKL_New_Zealand", "Auckland", "AKL"},
      {"New York NY US", "New York", "NY"},
      {"_Denver__CO__US_", "Denver", "CO"},
      {"NY_NY_US", "NY", "NY"},                   // a city written as a code
      {"Leeds_West_Yorkshire_UK", "Leeds_West_Yorkshire", "UK"},  // no code before it
      {"Kent_Uk_UK", "Kent_Uk", "UK"},
      {"Denver_CO", "Denver", "CO"},              // one code: as before
      {"US", "", "US"},
      // Two codes alone are a City and its State ("LA_CA") as often as a State and its
      // Country: the last is the State/Country, which is never a place not meant.
      {"CO_US", "CO", "US"},
      {"LA_CA", "LA", "CA"},
      {"ON_Canada", "ON", "CA"},
      {"Town_ABCD_US", "Town_ABCD", "US"},        // a code is of 2 or 3 letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    SplitLocationResult split = SplitLocation(c.location);
    EXPECT_EQ(split.city, c.city);
    EXPECT_EQ(split.state_country, c.state);
  }
}

TEST(NodelistLocationTest, CountryNamesComeFromIsoCodes) {
  ASSERT_GT(CountryNames().size(), 240u);  // every country, some twice (a common name)
  for (const CountryName& country : CountryNames()) {
    SCOPED_TRACE(std::string(country.name));
    ASSERT_EQ(country.code.size(), 2u);
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(country.code[0])) &&
                std::isupper(static_cast<unsigned char>(country.code[1])));
  }
  EXPECT_EQ(CountryCode("Netherlands"), "NL");
  EXPECT_EQ(CountryCode("NEW ZEALAND"), "NZ");
  EXPECT_EQ(CountryCode("United_States"), "US");
  EXPECT_EQ(CountryCode("Bolivia"), "BO");  // its common name; its name has a comma
  EXPECT_EQ(CountryCode("Atlantis"), "");
  EXPECT_EQ(CountryCode(""), "");
}

}  // namespace
}  // namespace builder
