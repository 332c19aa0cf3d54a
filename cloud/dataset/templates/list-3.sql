 select NULL as FCHECK,* from picuslink  where IfNull(FHide,0)=0 order by FIndex,FItemID asc 
