/*
 * Keeps one lazily made instance and a process-wide list of configuration file paths. The
 * destructor asks any loader thread to quit, joins it and clears the instance pointer, so the next
 * getInstance builds a fresh one.
 */
#include "engine/widgets/DataReaderHelper.h"

#include <algorithm>

namespace editordata {

std::vector<std::string> DataReaderHelper::s_configFileList;
DataReaderHelper* DataReaderHelper::s_instance = nullptr;

DataReaderHelper* DataReaderHelper::getInstance() {
  if (!s_instance) s_instance = new DataReaderHelper();
  return s_instance;
}

void DataReaderHelper::purge() {
  if (s_instance) s_instance->release();
}

DataReaderHelper::~DataReaderHelper() {
  _needQuit = true;
  _sleepCondition.notify_one();
  if (_loadingThread) {
    _loadingThread->join();
    delete _loadingThread;
    _loadingThread = nullptr;
  }
  // Only the registered instance clears the pointer, so destroying some other instance leaves the
  // live one reachable.
  if (s_instance == this) s_instance = nullptr;
}

void DataReaderHelper::removeConfigFile(const std::string& path) {
  auto it = std::find(s_configFileList.begin(), s_configFileList.end(), path);
  // Only the first matching entry goes. addConfigFile appends without checking, so a path added
  // twice needs two removals.
  if (it != s_configFileList.end()) s_configFileList.erase(it);
}

void DataReaderHelper::addConfigFile(const std::string& path) { s_configFileList.push_back(path); }

}  // namespace editordata
