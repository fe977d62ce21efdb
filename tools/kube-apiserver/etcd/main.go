// etcd server for the real-server test peer: the etcd server module has no
// main package of its own, so this calls its entry point.
package main

import (
	"os"

	"go.etcd.io/etcd/server/v3/etcdmain"
)

func main() { etcdmain.Main(os.Args) }
