// Loads the generated dictionary into the process-wide dictionary, once.
#include <gtest/gtest.h>

#include "exception.h"
#include "msg_dic.h"

namespace {

class ProductsEnv : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            MA_GetMsgDic()->InitDictionary(PRODUCTS_DICTIONARY);
        } catch (CException& e) {
            FAIL() << "dictionary: " << e.GetText();
        }
    }
};

::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new ProductsEnv);

}  // namespace
